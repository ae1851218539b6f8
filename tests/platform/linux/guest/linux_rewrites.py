"""The registers that Linux itself rewrites while it boots, named one by one.

BUSDUMP.COM reads the machine as SeaBIOS left it; busroll reads it after
the kernel has booted. The comparison of the two leaves out exactly these
bits and nothing else.
"""

PIIX3_ISA = (0x8086, 0x7000)
ICH9_LPC = (0x8086, 0x2918)
QEMU_ROOT_PORT = (0x1b36, 0x000c)

CAPABILITY_MSI_X = 0x11
CAPABILITY_PCI_EXPRESS = 0x10


class Rewrite:
    """Bits of one register of the functions with the given IDs: at a fixed
    offset, or at an offset inside a capability (ID, offset in it)."""

    def __init__(self, ids, name, offset=None, capability=None, size=1, mask=0xFF):
        self.ids = ids
        self.name = name
        self.offset = offset
        self.capability = capability
        self.size = size
        self.mask = mask

    def bytes_masks(self, data):
        """{offset: mask of the bits left out} in one function's bytes."""
        offset = self.offset
        if self.capability is not None:
            found = capability_offset(data, self.capability[0])
            if found is None:
                return {}
            offset = found + self.capability[1]
        return {offset + i: (self.mask >> (8 * i)) & 0xFF for i in range(self.size)}


def route_control(ids, name, offset):
    """Bit 7 (IRQEN#, routing disabled) of four PIRQ route registers: Linux's
    ACPI code disables each interrupt link (_DIS) before it routes one."""
    return Rewrite(ids, name + ", bit 7 IRQEN#", offset=offset, size=4, mask=0x80808080)


REWRITES = [
    route_control(PIIX3_ISA, "PIIX3 PIRQ Route Control PIRQRC[A:D] (60h-63h)", 0x60),
    route_control(ICH9_LPC, "ICH9 PIRQ[A:D] Routing Control (60h-63h)", 0x60),
    route_control(ICH9_LPC, "ICH9 PIRQ[E:H] Routing Control (68h-6Bh)", 0x68),
    # Linux's passive-release quirk for the 82441FX host bridge.
    Rewrite(PIIX3_ISA, "PIIX3 Deterministic Latency Control (82h), bit 1 Passive Release Enable",
            offset=0x82, mask=0x02),
    # The PCI Express port driver enables the port as bus master and takes
    # an MSI-X interrupt, which sets Interrupt Disable.
    Rewrite(QEMU_ROOT_PORT, "root port Command (04h), Bus Master Enable and Interrupt Disable",
            offset=0x04, size=2, mask=0x0404),
    Rewrite(QEMU_ROOT_PORT, "root port MSI-X Message Control, bit 15 MSI-X Enable",
            capability=(CAPABILITY_MSI_X, 2), size=2, mask=0x8000),
    # Linux opens an I/O window that SeaBIOS left closed.
    Rewrite(QEMU_ROOT_PORT, "root port I/O Base and I/O Limit (1Ch, 1Dh)",
            offset=0x1C, size=2, mask=0xFFFF),
    # Linux's AER service enables error reporting on the port.
    Rewrite(QEMU_ROOT_PORT, "root port PCI Express Device Control, error reporting enables (bits 0-3)",
            capability=(CAPABILITY_PCI_EXPRESS, 8), size=2, mask=0x000F),
]


def capability_offset(data, wanted):
    """The offset of a capability in the list that Status bit 4 announces."""
    if not data.get(0x06, 0) & 0x10:
        return None
    pointer = data.get(0x34, 0) & 0xFC
    seen = set()
    while pointer and pointer not in seen and pointer in data:
        seen.add(pointer)
        if data[pointer] == wanted:
            return pointer
        pointer = data.get(pointer + 1, 0) & 0xFC
    return None


def ids_of(data):
    return (data.get(0, 0) | data.get(1, 0) << 8, data.get(2, 0) | data.get(3, 0) << 8)


def left_out(data):
    """{offset: mask of the bits that Linux rewrites} in a function with
    these bytes (as SeaBIOS left them), and the names of those registers."""
    masks, names = {}, []
    for rewrite in REWRITES:
        if rewrite.ids != ids_of(data):
            continue
        names.append(rewrite.name)
        for offset, mask in rewrite.bytes_masks(data).items():
            masks[offset] = masks.get(offset, 0) | mask
    return masks, names
