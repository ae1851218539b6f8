"""What the guest runs in its one boot, and the /init script that runs it.

Each step is one command; its standard output, standard error and exit
status land in /out as N.out, N.err and N.rc (N the step's number). Before
each step the script writes N into the Vendor ID byte of 00:00.0 through
sysfs: the register is read-only, but QEMU's trace of configuration writes
shows the write, so the trace tells which step wrote what (the DOS stand-in
marks its programs the same way). At the end /out goes as a base64 tar
archive over the second serial port, and the guest resets, which ends QEMU
(-no-reboot): the kernel has no /dev/port for isa-debug-exit.
"""

import shlex

USER = "user"
USER_ID = 1000
JAPANESE = {"LANG": "ja_JP.UTF-8"}
END_OF_OUTPUTS = b"END-OF-OUTPUTS"


class Step:
    def __init__(self, name, argv, user=False, env=None):
        self.name = name
        self.argv = argv
        self.user = user
        self.env = env or {}

    def shell(self):
        words = ["%s=%s" % item for item in sorted(self.env.items())]
        command = " ".join(shlex.quote(word) for word in ["env", *words, *self.argv])
        if self.user:
            # busybox su as root asks no password; -s because the account has
            # no login shell to speak of.
            return "su -s /bin/sh %s -c %s" % (USER, shlex.quote("exec " + command))
        return command


class Plan:
    """The steps in order, by name and by number (numbers start at 1)."""

    def __init__(self):
        self.steps = []
        self.shell_lines = []

    def run(self, name, argv, user=False, env=None):
        if any(step.name == name for step in self.steps):
            raise ValueError("two steps named %s" % name)
        self.steps.append(Step(name, argv, user, env))
        if len(self.steps) > 255:
            raise ValueError("the step number must fit in the marker byte")

    def shell(self, line):
        """A shell line run between the steps before and after it."""
        self.shell_lines.append((len(self.steps), line))

    def number(self, name):
        for index, step in enumerate(self.steps, 1):
            if step.name == name:
                return index
        raise KeyError(name)

    def init_script(self):
        lines = [INIT_START]
        between = {}
        for position, line in self.shell_lines:
            between.setdefault(position, []).append(line)
        for index, step in enumerate(self.steps, 1):
            lines += between.get(index - 1, [])
            lines.append("run %d '\\%03o' %s" % (index, index, step.shell()))
        lines += between.get(len(self.steps), [])
        lines.append(INIT_END)
        return "\n".join(lines) + "\n"


# busybox --install links every applet into /bin before the script needs one.
INIT_START = r"""#!/bin/sh
/bin/busybox --install -s /bin
export PATH=/bin
mkdir -p /proc /sys /dev /out /tmp
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
chmod 1777 /tmp
MARK=/sys/bus/pci/devices/0000:00:00.0/config
run() {
    n=$1; marker=$2; shift 2
    echo "busroll guest: step $n"
    [ -e $MARK ] && printf "$marker" | dd of=$MARK bs=1 count=1 conv=notrunc 2>/dev/null
    "$@" >/out/$n.out 2>/out/$n.err
    echo $? >/out/$n.rc
}"""

# Marker 0 ends the last step: what the kernel writes while it resets (a
# port driver turning its interrupts off) belongs to no step.
INIT_END = r"""[ -e $MARK ] && printf '\000' | dd of=$MARK bs=1 count=1 conv=notrunc 2>/dev/null
tar -c -C /out . | base64 >/dev/ttyS1
echo END-OF-OUTPUTS >/dev/ttyS1
reboot -f"""
