/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Copyright The Busroll authors */
/* The boot sector of the Busroll floppy: an ordinary FAT12 boot sector
   (mformat -B fills in the BIOS parameter block below) whose code finds
   BUSBOOT.SYS in the root directory, loads it cluster by cluster through
   the FAT to 1000:0000 and jumps there with DL = the boot drive. Drives
   80h and up (a USB stick booted as a hard disk) are read through the
   INT 13h extensions, since their CHS geometry is not the BPB's.

   Nothing on the disk is trusted: a field that the code divides by, counts
   with or reads into a buffer of fixed size must be in its range, the
   chain may load at most the 64 KB that the loader can be, and what was
   loaded must begin with the loader's mark (a BPB that does not describe
   the disk, such as one FAT where there are two, loads something else).
   Any of these ends at the no-loader message. */
    .code16
    .section .text
    .globl _start
_start:
    jmp start
    nop

/* BIOS parameter block: the offsets a DOS boot sector has. */
    .set BPB_BYTES_PER_SECTOR, 0x7C0B
    .set BPB_SECTORS_PER_CLUSTER, 0x7C0D
    .set BPB_RESERVED_SECTORS, 0x7C0E
    .set BPB_FATS, 0x7C10
    .set BPB_ROOT_ENTRIES, 0x7C11
    .set BPB_SECTORS_PER_FAT, 0x7C16
    .set BPB_SECTORS_PER_TRACK, 0x7C18
    .set BPB_HEADS, 0x7C1A
oem_name:
    .ascii "BUSROLL "
    .fill 0x3E - 0x0B, 1, 0

    /* Where the code keeps its numbers and buffers, all below 7C00h. */
    .set DRIVE, 0x0500
    .set DATA_START, 0x0502
    .set ROOT_BUFFER, 0x0600
    .set FAT_BUFFER, 0x2600
    .set LOADER_SEGMENT, 0x1000
    .set END_OF_CHAIN, 0x0FF8
    /* The root directory buffer holds 256 entries; a FAT12 FAT is at most
       12 sectors (4084 clusters of 12 bits). */
    .set MOST_ROOT_ENTRIES, 256
    .set MOST_FAT_SECTORS, 12
    /* What BUSBOOT.SYS has at offset 2, behind its first jump
       (loader_start.S), and the most that it can be: one segment. */
    .set LOADER_MARK, 0x4242
    .set LOADER_END_SEGMENT, LOADER_SEGMENT + 0x1000

start:
    cli
    xorw %ax, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movw $0x7C00, %sp
    sti
    cld
    movb %dl, DRIVE

    /* Sectors per track and heads divide: neither may be 0 (their low
       bytes, which are what CHS uses). */
    movb BPB_SECTORS_PER_TRACK, %al
    mulb BPB_HEADS
    testw %ax, %ax
    jz bad_disk
    movw BPB_SECTORS_PER_FAT, %ax
    decw %ax
    cmpw $MOST_FAT_SECTORS - 1, %ax
    ja bad_disk

    /* FAT at the reserved sectors, the root directory behind the FATs,
       the data area behind the root directory. */
    incw %ax
    mulb BPB_FATS
    addw BPB_RESERVED_SECTORS, %ax
    movw %ax, %si                   /* SI: first root sector */
    movw BPB_ROOT_ENTRIES, %ax
    decw %ax                        /* 1 to 256 entries: AH 0 */
    testb %ah, %ah
    jnz bad_disk
    addw $16, %ax
    shrw $4, %ax                    /* root sectors: 16 entries a sector */
    movw %ax, %cx
    addw %si, %ax
    movw %ax, DATA_START
    movw %si, %ax
    movw $ROOT_BUFFER, %bx
    call read_sectors
    pushw %ds
    popw %es

    movw BPB_ROOT_ENTRIES, %dx
    movw $ROOT_BUFFER, %di
find_loader:
    movw $loader_name, %si
    movw $11, %cx
    pushw %di
    repe cmpsb
    popw %di
    je found_loader
    addw $32, %di
    decw %dx
    jnz find_loader
bad_disk:
    movw $no_loader_text, %si
    jmp fail

found_loader:
    movw 26(%di), %bp               /* BP: first cluster */
    movw BPB_RESERVED_SECTORS, %ax
    movw BPB_SECTORS_PER_FAT, %cx
    movw $FAT_BUFFER, %bx
    call read_sectors

    movw $LOADER_SEGMENT, %ax
    movw %ax, %es
    movw %ax, %fs
load_cluster:
    cmpw $END_OF_CHAIN, %bp
    jae run_loader
    leaw -2(%bp), %ax
    movzbw BPB_SECTORS_PER_CLUSTER, %cx
    jcxz bad_disk
    mulw %cx
    addw DATA_START, %ax
    xorw %bx, %bx
    call read_sectors               /* ES: behind the cluster */
    /* A chain that runs on (in a cycle) stops at the loader's 64 KB. */
    movw %es, %ax
    cmpw $LOADER_END_SEGMENT, %ax
    ja bad_disk
    /* The next cluster: the 12 bits at 1.5 * cluster in the FAT. */
    movw %bp, %si
    shrw $1, %si
    addw %bp, %si
    movw FAT_BUFFER(%si), %ax
    testw $1, %bp
    jz even_cluster
    shrw $4, %ax
even_cluster:
    andw $0x0FFF, %ax
    movw %ax, %bp
    jmp load_cluster

run_loader:
    cmpw $LOADER_MARK, %fs:2
    jne bad_disk
    movb DRIVE, %dl
    ljmp $LOADER_SEGMENT, $0

/* Reads CX sectors (1 or more) from sector AX on to ES:BX, one at a
   time; ES ends behind them. */
read_sectors:
    pushaw
    call read_sector
    popaw
    incw %ax
    movw %es, %dx
    addw $0x20, %dx
    movw %dx, %es
    loop read_sectors
    ret

/* Reads sector AX (LBA) to ES:BX; three tries, a disk reset between. */
read_sector:
    movw $3, %di
retry:
    pushw %ax
    testb $0x80, DRIVE
    jnz read_extended
    xorw %dx, %dx
    divw BPB_SECTORS_PER_TRACK
    movb %dl, %cl
    incb %cl                        /* CL: sector, from 1 */
    xorw %dx, %dx
    divw BPB_HEADS
    movb %dl, %dh                   /* DH: head */
    movb %al, %ch                   /* CH: cylinder */
    movb DRIVE, %dl
    movw $0x0201, %ax
    int $0x13
    jmp read_done
read_extended:
    /* The disk address packet on the stack: size, count, buffer, LBA. */
    pushl $0
    pushw $0
    pushw %ax
    pushw %es
    pushw %bx
    pushw $1
    pushw $0x10
    movw %sp, %si
    movb DRIVE, %dl
    movb $0x42, %ah
    int $0x13
    popl %edx                       /* POP keeps the carry flag */
    popl %edx
    popl %edx
    popl %edx
read_done:
    popw %ax
    jnc read_ok
    pushw %ax
    xorb %ah, %ah
    movb DRIVE, %dl
    int $0x13
    popw %ax
    decw %di
    jnz retry
    movw $disk_error_text, %si
    jmp fail
read_ok:
    ret

fail:
    lodsb
    testb %al, %al
    jz wait_and_reboot
    movb $0x0E, %ah
    movw $0x0007, %bx
    int $0x10
    jmp fail
wait_and_reboot:
    xorb %ah, %ah
    int $0x16
    int $0x19

loader_name:
    .ascii "BUSBOOT SYS"
no_loader_text:
    .asciz "No BUSBOOT.SYS: not a Busroll boot disk. Press a key."
disk_error_text:
    .asciz "Disk read error. Press a key."

    .org 510
    .byte 0x55, 0xAA

    .section .note.GNU-stack, "", @progbits
