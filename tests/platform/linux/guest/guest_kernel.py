"""Debian's cloud kernel for the guest, and the accelerator to run it with.

The kernel package is fetched with `apt-get download` and unpacked with
`dpkg -x` into a cache in the build tree, once for all tests (a lock keeps
parallel tests from fetching it twice); nothing is installed."""

import contextlib
import fcntl
import glob
import os
import shutil
import subprocess

PACKAGE = "linux-image-cloud-amd64"


class Unavailable(Exception):
    """The kernel cannot be had here (no apt-get, no package source)."""


@contextlib.contextmanager
def locked(path):
    with open(path, "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def fetch(package, directory):
    """The .deb of package, downloaded into directory."""
    if shutil.which("apt-get") is None:
        raise Unavailable("apt-get is not installed")
    result = subprocess.run(["apt-get", "download", package], cwd=directory,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    found = glob.glob(os.path.join(directory, glob.escape(package) + "_*.deb"))
    if result.returncode != 0 or not found:
        raise Unavailable("apt-get download %s failed:\n%s" % (package, result.stdout))
    return found[0]


def image_package(meta):
    """The versioned kernel image that the meta package depends on."""
    depends = subprocess.run(["dpkg-deb", "-f", meta, "Depends"], stdout=subprocess.PIPE,
                             text=True, check=True).stdout
    return depends.split(",")[0].split("|")[0].split("(")[0].strip()


def cloud_kernel(cache):
    """The path of the unpacked vmlinuz and the name of its package."""
    os.makedirs(cache, exist_ok=True)
    kernel = os.path.join(cache, "vmlinuz")
    name_file = os.path.join(cache, "package")
    with locked(os.path.join(cache, "lock")):
        if not os.path.exists(kernel):
            debs = os.path.join(cache, "debs")
            root = os.path.join(cache, "root")
            for directory in (debs, root):
                shutil.rmtree(directory, ignore_errors=True)
                os.makedirs(directory)
            package = image_package(fetch(PACKAGE, debs))
            subprocess.run(["dpkg", "-x", fetch(package, debs), root], check=True)
            images = glob.glob(os.path.join(root, "boot", "vmlinuz-*"))
            if not images:
                raise Unavailable("%s holds no boot/vmlinuz-*" % package)
            os.replace(images[0], kernel + ".new")
            with open(name_file, "w") as f:
                f.write(package + "\n")
            os.replace(kernel + ".new", kernel)
            # The modules are not used: the guest needs only built-in drivers.
            shutil.rmtree(debs)
            shutil.rmtree(root)
        with open(name_file) as f:
            return kernel, f.read().strip()


def kvm_opens():
    try:
        os.close(os.open("/dev/kvm", os.O_RDWR))
        return True
    except OSError:
        return False


def accelerator(cache, probe):
    """"kvm" when /dev/kvm opens and probe("kvm") (a boot of the kernel
    under KVM) reaches its init; else "tcg". Some hosts give a /dev/kvm on
    which the kernel hangs early, so opening it is not proof enough. Decided
    once per cache."""
    answer_file = os.path.join(cache, "accelerator")
    with locked(os.path.join(cache, "accelerator.lock")):
        if not os.path.exists(answer_file):
            answer = "kvm" if kvm_opens() and probe("kvm") else "tcg"
            with open(answer_file, "w") as f:
                f.write(answer)
        with open(answer_file) as f:
            return f.read().strip()
