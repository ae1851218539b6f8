; SPDX-License-Identifier: GPL-2.0-or-later
; Copyright The Busroll authors
; A stand-in for DOS, for tests only: a boot disk that loads .COM programs,
; one after the other, behind a program segment prefix, and answers the
; INT 21h services they use the way MS-DOS does. Program 1 prints to COM1,
; program 2 to COM2, program 3 to COM3; how each program ended goes to the
; debug console (port E9h). With FLAG_PORT_E9 everything goes to port E9h
; instead, in channels (see e9_char), and up to MAX_PROGRAMS programs run: a
; PC with no serial port that the runner can read (Bochs) needs only E9h. At
; the end the machine leaves QEMU through isa-debug-exit and Bochs through
; its shutdown port (or halts, when the runner wants to ask QEMU about the
; machine first).
;
; With FLAG_PC98 the machine also answers as an NEC PC-98 does where the
; program looks: the word at F8E8:0000 reads 2198h and INT 1Fh AX = CC0Eh is
; GET_IRQ_ROUTING_OPTIONS, handed on to the PCI BIOS's INT 1Ah AX = B10Eh.
;
; Disk layout: sectors 0..STAND_IN_SECTORS-1 hold this code, the next
; PARAMETER_SECTORS sectors the parameters that the runner writes, then one
; sector, the file table, then the programs' and the files' sectors.
;
; Files: the file table names files of the one drive A: (the current
; directory is A:\) and the programs' path for their environment blocks.
; Open, read, seek and close (AH = 3Dh, 3Fh, 42h, 3Eh) serve them read-only
; with MS-DOS's registers and error codes, and every open and read goes to
; the debug console ("file-open ...", "file-read ...") for the runner.
;
; A program whose slot has SLOT_TRACE_CONFIG gets every READ_CONFIG_BYTE,
; _WORD and _DWORD call (INT 1Ah AX = B108h to B10Ah) reported on the debug
; console ("config-read program=N ax=... bx=... di=..."), then answered by
; the PCI BIOS.

    bits 16
    org 7C00h

STAND_IN_SECTORS  equ 9
PARAMETER_LBA     equ STAND_IN_SECTORS
PARAMETER_SECTORS equ 8

; Parameter sector, as the runner writes it.
P_MAGIC         equ 0           ; "BRP1"
P_VERSION       equ 4           ; AX of get-version (AL major, AH minor)
P_TRUE_VERSION  equ 6           ; BX of get-true-version (BL major, BH minor)
P_FLAGS         equ 8
P_COUNT         equ 9           ; programs to run, 1 to 3 (MAX_PROGRAMS with FLAG_PORT_E9)
P_BIOS_VERSION  equ 10          ; with FLAG_BIOS_VERSION: BX of PCI_BIOS_PRESENT (BH major)
P_PROGRAMS      equ 16          ; PROGRAM_SLOT bytes per program
PROGRAM_SLOT    equ 136
MAX_PROGRAMS    equ (PARAMETER_SECTORS * 512 - P_PROGRAMS) / PROGRAM_SLOT
S_LBA           equ 0           ; first sector of the .COM file
S_SECTORS       equ 4           ; its length in sectors
S_FLAGS         equ 6           ; what the machine does differently for this program
S_MEMORY_KB     equ 7           ; with SLOT_SMALL_BLOCK: the program's block, in KB
S_TAIL          equ 8           ; 128 bytes for offsets 80h..FFh of the prefix

SLOT_FAIL_SECOND_1F equ 1       ; the program's second INT 1Fh call fails
SLOT_TRACE_CONFIG   equ 2       ; the program's configuration reads are reported
SLOT_NO_STRINGS     equ 4       ; an environment without strings, as the FreeDOS
                                ; kernel gives a child of a parent without one
SLOT_SMALL_BLOCK    equ 8       ; the program's block is [S_MEMORY_KB] KB, the
                                ; last one: all the free memory there is

; The file table sector, as the runner writes it.
FILE_TABLE_LBA  equ PARAMETER_LBA + PARAMETER_SECTORS
F_MAGIC         equ 0           ; "BRF1"
F_COUNT         equ 4           ; files, at most MAX_FILES
F_PROGRAM       equ 8           ; 64 bytes: the programs' path, NUL-terminated ("" for none)
F_ENTRIES       equ 72
FILE_ENTRY      equ 32
E_NAME          equ 0           ; 20 bytes: the full path, upper case, NUL-terminated
E_LBA           equ 20          ; first sector of its bytes
E_SIZE          equ 24          ; its length in bytes
E_FLAGS         equ 28          ; E_DIRECTORY: a directory of that name
E_DIRECTORY     equ 1
MAX_FILES       equ (512 - F_ENTRIES) / FILE_ENTRY
FIRST_HANDLE    equ 5           ; 0 to 4 are the standard devices

FLAG_TRUE_VERSION equ 1         ; the DOS knows AX = 3306h
FLAG_SHIFT_JIS    equ 2         ; the lead-byte table holds the Shift-JIS ranges
FLAG_HOLD         equ 4         ; halt at the end instead of leaving QEMU
FLAG_NO_MEMORY    equ 8         ; every allocation (AH = 48h) fails
FLAG_PORT_E9      equ 16        ; all output to port E9h, in channels
FLAG_PC98         equ 32        ; the machine word and INT 1Fh of a PC-98
FLAG_BIOS_VERSION equ 64        ; PCI_BIOS_PRESENT gives BX = [P_BIOS_VERSION]
FLAG_NO_PCI_BIOS  equ 128       ; PCI_BIOS_PRESENT sets carry, AH = 81h

ARENA_MCB       equ 2000h       ; memory control block of the program's block
PROGRAM_SEGMENT equ ARENA_MCB + 1
FILL_PATTERN    equ 0F6F6h      ; what free memory holds before a program runs

DEBUG_CONSOLE   equ 0E9h
DEBUG_EXIT      equ 0F4h            ; QEMU's isa-debug-exit
BOCHS_SHUTDOWN  equ 8900h           ; Bochs stops on the text "Shutdown" here

; Channels of the port E9h stream: a NUL byte and the channel number come
; before the bytes of another channel. The programs' texts hold no NUL (DOS
; prints up to "$"), so a NUL always starts a channel change.
CHANNEL_STATUS  equ 0               ; the stand-in's own lines
CHANNEL_END     equ 0FFh            ; nothing follows

; ---------------------------------------------------------------- boot sector
boot:
    cli
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov sp, 7C00h
    jmp 0:.flat
.flat:
    sti
    cld
    mov [boot_drive], dl
    ; the rest of the stand-in, right behind the boot sector
    mov eax, 1
    mov cx, STAND_IN_SECTORS - 1
    mov bx, 07E0h
    call read_sectors
    jc .stop
    jmp main
.stop:
    hlt
    jmp .stop

; Reads CX sectors from LBA EAX to BX:0000. Carry set on failure.
read_sectors:
    mov [dap_lba], eax
    mov [dap_count], cx
    mov word [dap_buffer], 0
    mov [dap_buffer + 2], bx
    mov si, dap
    mov dl, [boot_drive]
    mov ah, 42h
    int 13h
    ret

    align 4
dap:        db 16, 0
dap_count:  dw 0
dap_buffer: dd 0
dap_lba:    dd 0, 0
boot_drive: db 0

    times 510 - ($ - $$) db 0
    dw 0AA55h

; ---------------------------------------------------------------- main
main:
    mov eax, PARAMETER_LBA
    mov cx, PARAMETER_SECTORS
    mov bx, parameters >> 4
    call read_sectors
    jc disk_failed
    cmp dword [parameters + P_MAGIC], 'BRP1'
    jne bad_parameters
    mov eax, FILE_TABLE_LBA
    mov cx, 1
    mov bx, file_table >> 4
    call read_sectors
    jc disk_failed
    cmp dword [file_table + F_MAGIC], 'BRF1'
    je .files
    mov byte [file_table + F_COUNT], 0      ; an older disk: no files, no path
    mov byte [file_table + F_PROGRAM], 0
.files:
    cmp byte [file_table + F_COUNT], MAX_FILES
    ja bad_parameters
    mov al, 3
    test byte [parameters + P_FLAGS], FLAG_PORT_E9
    jz .limit
    mov al, MAX_PROGRAMS
.limit:
    cmp [parameters + P_COUNT], al
    ja bad_parameters

    int 12h                     ; conventional memory in KB
    shl ax, 6
    mov [memory_top], ax

    mov word [0 * 4], fault_divide
    mov word [0 * 4 + 2], 0
    mov word [06h * 4], fault_opcode
    mov word [06h * 4 + 2], 0
    mov word [0Dh * 4], fault_general
    mov word [0Dh * 4 + 2], 0
    mov word [20h * 4], int20_handler
    mov word [20h * 4 + 2], 0
    mov word [21h * 4], int21_handler
    mov word [21h * 4 + 2], 0
    test byte [parameters + P_FLAGS], FLAG_BIOS_VERSION | FLAG_NO_PCI_BIOS
    jnz .hook
    call any_config_trace
    jz .pc98
.hook:
    mov eax, [1Ah * 4]
    mov [pci_bios_entry], eax
    mov word [1Ah * 4], pci_bios_present_answer
    mov word [1Ah * 4 + 2], 0
.pc98:
    test byte [parameters + P_FLAGS], FLAG_PC98
    jz .programs
    call become_pc98
    jc all_done
.programs:

    mov byte [program_index], 0
.next_program:
    mov al, [program_index]
    cmp al, [parameters + P_COUNT]
    jae all_done
    call run_program
    inc byte [program_index]
    jmp .next_program

all_done:
    mov si, text_done
    call debug_text
    test byte [parameters + P_FLAGS], FLAG_PORT_E9
    jz .ended
    mov ah, CHANNEL_END
    call e9_channel_change
.ended:
    test byte [parameters + P_FLAGS], FLAG_HOLD
    jnz halt_forever
    mov al, 0
    out DEBUG_EXIT, al
    mov si, text_shutdown
    mov dx, BOCHS_SHUTDOWN
.shutdown:
    lodsb
    test al, al
    jz halt_forever
    out dx, al
    jmp .shutdown
halt_forever:
    cli
    hlt
    jmp halt_forever

disk_failed:
    mov si, text_disk_failed
    call debug_text
    jmp all_done

bad_parameters:
    mov si, text_bad_parameters
    call debug_text
    jmp all_done

; ---------------------------------------------------------------- loading
; Runs program [program_index]: fills memory with the pattern, loads the file
; at PROGRAM_SEGMENT:0100h, builds its prefix and its memory block, and enters
; it. Returns when the program has terminated, its ending reported.
run_program:
    movzx bx, byte [program_index]
    imul bx, PROGRAM_SLOT
    add bx, parameters + P_PROGRAMS
    mov [slot], bx
    movzx si, byte [program_index]
    shl si, 1
    mov ax, [serial_ports + si]
    mov [output_port], ax
    mov byte [pc98_calls], 0
    call fill_memory

    ; the file, in chunks of 64 sectors (32 KB)
    mov bx, [slot]
    mov eax, [bx + S_LBA]
    mov dx, [bx + S_SECTORS]
    mov bx, PROGRAM_SEGMENT + 10h
.load:
    test dx, dx
    jz .loaded
    mov cx, dx
    cmp cx, 64
    jbe .chunk
    mov cx, 64
.chunk:
    push eax
    push bx
    push cx
    push dx
    call read_sectors
    pop dx
    pop cx
    pop bx
    pop eax
    jc disk_failed
    sub dx, cx
    movzx ecx, cx
    add eax, ecx
    shl cx, 5                   ; sectors to paragraphs
    add bx, cx
    jmp .load
.loaded:
    call build_prefix
    call build_environment
    call build_arena
    mov di, file_open           ; no file open yet
    mov cx, MAX_FILES
    xor al, al
    rep stosb
    call mark_program_start

    ; Enter at PROGRAM_SEGMENT:0100h with CS = DS = ES = SS, SP = FFFEh (or
    ; the top of a block smaller than 64 KB, less 2) and a zero word on the
    ; stack, as DOS does. The upper halves of the 32-bit registers hold
    ; garbage: the program must not count on them.
    call stack_top
    mov [loader_stack], sp
    mov byte [ended_how], 0
    cli
    mov dx, PROGRAM_SEGMENT
    mov ss, dx
    mov esp, 5A5A0000h
    mov sp, ax
    mov bx, ax
    mov word [ss:bx], 0
    mov ax, dx
    sti
    mov ds, ax
    mov es, ax
    push ax
    push 0100h
    mov eax, 5A5A0000h
    mov ebx, 5A5A0000h
    mov ecx, 5A5A00FFh
    mov edx, 5A5A0000h + PROGRAM_SEGMENT
    mov esi, 5A5A0100h
    mov edi, 5A5AFFFEh
    mov ebp, 5A5A0900h
    retf

; INT 21h AH = 4Ch and INT 20h come back here, on our own stack again.
program_ended:
    cli
    xor ax, ax
    mov ss, ax
    mov sp, [cs:loader_stack]
    mov ds, ax
    mov es, ax
    sti
    cld
    mov si, text_program
    call debug_text
    mov al, [program_index]
    inc al
    call debug_decimal
    mov si, text_status
    call debug_text
    mov al, [exit_code]
    call debug_decimal
    mov si, text_via
    call debug_text
    mov si, [ended_how_text]
    call debug_text
    cmp byte [ended_how], 'u'
    jne .newline
    mov ax, [unsupported_ax]
    call debug_hex_word
.newline:
    mov al, 10
    call debug_char
    ret

; Writes the program's number (1 to 3) to the Vendor ID of 00:00.0 through
; mechanism #1. The register is read-only, so nothing changes, but the write
; shows in QEMU's trace of configuration writes and tells the runner which
; program made the writes that follow it.
mark_program_start:
    mov dx, 0CF8h
    mov eax, 80000000h
    out dx, eax
    mov dx, 0CFCh
    movzx eax, byte [program_index]
    inc eax
    out dx, eax
    ret

; Free memory holds a pattern, so that a program that reads memory it did
; not initialise sees garbage, not zeros.
fill_memory:
    push es
    mov ax, ARENA_MCB
.segment:
    cmp ax, [memory_top]
    jae .done
    mov es, ax
    xor di, di
    mov cx, [memory_top]        ; at most 100h paragraphs per round
    sub cx, ax
    cmp cx, 100h
    jbe .count
    mov cx, 100h
.count:
    push cx
    shl cx, 3                   ; paragraphs to words
    push ax
    mov ax, FILL_PATTERN
    rep stosw
    pop ax
    pop cx
    add ax, cx
    jmp .segment
.done:
    pop es
    ret

; The block of BX paragraphs at AX:0000 gets the pattern too: a DOS hands out
; a block with whatever its memory held before, so the program has to clear
; what it needs cleared.
fill_block:
    push es
    push di
    push cx
    push bx
    push ax
.segment:
    test bx, bx
    jz .done
    mov es, ax
    xor di, di
    mov cx, bx                  ; at most 100h paragraphs per round
    cmp cx, 100h
    jbe .count
    mov cx, 100h
.count:
    sub bx, cx
    add ax, cx
    shl cx, 3                   ; paragraphs to words
    push ax
    mov ax, FILL_PATTERN
    rep stosw
    pop ax
    jmp .segment
.done:
    pop ax
    pop bx
    pop cx
    pop di
    pop es
    ret

; The program segment prefix: INT 20h at 0, the top of memory at 2, the DOS
; call at 50h, the command tail (length at 80h, text from 81h, CR) from the
; parameters.
build_prefix:
    push es
    mov ax, PROGRAM_SEGMENT
    mov es, ax
    xor di, di
    mov cx, 80h / 2
    xor ax, ax
    rep stosw
    mov word [es:0], 20CDh
    call block_paragraphs       ; the segment past the program's block, as DOS
    add ax, PROGRAM_SEGMENT     ; writes it
    mov [es:2], ax
    mov word [es:50h], 21CDh
    mov byte [es:52h], 0CBh
    mov di, 5Ch + 1             ; two empty file control blocks
    mov al, ' '
    mov cx, 11
    rep stosb
    mov di, 6Ch + 1
    mov cx, 11
    rep stosb
    mov si, [slot]
    add si, S_TAIL
    mov di, 80h
    mov cx, 128
    rep movsb
    pop es
    ret

; The environment block: one string (none with SLOT_NO_STRINGS), the empty
; string that ends them and, from the file table, the count 1 and the
; program's path (DOS 3 and later put it there); its segment at 2Ch of the
; prefix, and in the paragraph before it its memory control block, the
; program's, of the block's size.
build_environment:
    push es
    mov ax, ENVIRONMENT_SEGMENT
    mov es, ax
    xor di, di
    mov bx, [slot]
    test byte [bx + S_FLAGS], SLOT_NO_STRINGS
    jnz .strings_done
    mov si, text_environment
.string:
    lodsb
    stosb
    test al, al
    jnz .string
.strings_done:
    xor al, al
    stosb                       ; the empty string
    mov si, file_table + F_PROGRAM
    xor ax, ax
    cmp [si], al
    je .count
    inc ax
.count:
    stosw
    test ax, ax
    jz .done
.path:
    lodsb
    stosb
    test al, al
    jnz .path
.done:
    add di, 15                  ; the block's size in paragraphs
    shr di, 4
    mov ax, ENVIRONMENT_SEGMENT - 1
    mov es, ax
    mov byte [es:0], 'M'
    mov word [es:1], PROGRAM_SEGMENT
    mov [es:3], di
    mov ax, PROGRAM_SEGMENT
    mov es, ax
    mov word [es:2Ch], ENVIRONMENT_SEGMENT
    pop es
    ret

; One memory block that owns everything from the program's prefix to the top
; of memory: a .COM gets all free memory until it shrinks its block. With
; SLOT_SMALL_BLOCK the block is [S_MEMORY_KB] KB and the last one, as when
; DOS has no more free memory than that.
build_arena:
    push es
    mov ax, ARENA_MCB
    mov es, ax
    mov byte [es:0], 'Z'
    mov word [es:1], PROGRAM_SEGMENT
    call block_paragraphs
    mov [es:3], ax
    pop es
    ret

; AX = the paragraphs of the program's block.
block_paragraphs:
    push bx
    mov bx, [slot]
    test byte [bx + S_FLAGS], SLOT_SMALL_BLOCK
    jz .all
    movzx ax, byte [bx + S_MEMORY_KB]
    shl ax, 6                   ; KB to paragraphs
    pop bx
    ret
.all:
    mov ax, [memory_top]
    sub ax, PROGRAM_SEGMENT
    pop bx
    ret

; AX = the program's first stack pointer: FFFEh, or in a block of less
; than 64 KB its top less 2.
stack_top:
    call block_paragraphs
    cmp ax, 1000h
    jae .full
    shl ax, 4
    sub ax, 2
    ret
.full:
    mov ax, 0FFFEh
    ret

; ---------------------------------------------------------------- INT 21h
; Every handler returns through iret_carry_clear or iret_carry_set, which set
; the carry flag in the flags that IRET restores.
int21_handler:
    cmp ah, 09h
    je dos_print_string
    cmp ah, 30h
    je dos_get_version
    cmp ax, 3306h
    je dos_get_true_version
    cmp ax, 6300h
    je dos_get_lead_byte_table
    cmp ah, 3Dh
    je dos_open
    cmp ah, 3Eh
    je dos_close
    cmp ah, 3Fh
    je dos_read
    cmp ah, 42h
    je dos_seek
    cmp ah, 48h
    je dos_allocate
    cmp ah, 49h
    je dos_free
    cmp ah, 4Ah
    je dos_resize
    cmp ah, 4Ch
    je dos_terminate
    cmp ah, 00h
    je dos_terminate_zero
    ; Anything else is a call the program was not expected to make.
    mov [cs:unsupported_ax], ax
    mov byte [cs:ended_how], 'u'
    mov word [cs:ended_how_text], text_unsupported
    mov byte [cs:exit_code], 0FFh
    jmp program_ended

iret_carry_clear:
    push bp
    mov bp, sp
    and byte [bp + 6], 0FEh
    pop bp
    iret

iret_carry_set:
    push bp
    mov bp, sp
    or byte [bp + 6], 01h
    pop bp
    iret

; AH = 09h: DS:DX up to "$" to the program's serial port.
dos_print_string:
    push si
    push dx
    mov si, dx
.next:
    lodsb
    cmp al, '$'
    je .end
    call serial_char
    jmp .next
.end:
    pop dx
    pop si
    jmp iret_carry_clear

dos_get_version:
    mov ax, [cs:parameters + P_VERSION]
    xor bx, bx
    xor cx, cx
    jmp iret_carry_clear

; AX = 3306h: a DOS before 5.0 does not know it and leaves BX alone.
dos_get_true_version:
    test byte [cs:parameters + P_FLAGS], FLAG_TRUE_VERSION
    jz .unknown
    mov bx, [cs:parameters + P_TRUE_VERSION]
    xor dx, dx
    jmp iret_carry_clear
.unknown:
    mov al, 0FFh
    jmp iret_carry_clear

; AX = 6300h: DS:SI at the lead-byte table, AL = 0.
dos_get_lead_byte_table:
    xor si, si
    mov ds, si
    mov si, lead_bytes_none
    test byte [cs:parameters + P_FLAGS], FLAG_SHIFT_JIS
    jz .chosen
    mov si, lead_bytes_shift_jis
.chosen:
    mov al, 0
    jmp iret_carry_clear

; The memory arena is a chain of memory control blocks, each a paragraph in
; front of its block: type 'M' or 'Z' (the last) at 0, owner at 1 (0: free),
; size in paragraphs at 3.
MCB_TYPE  equ 0
MCB_OWNER equ 1
MCB_SIZE  equ 3

; Merges every run of free blocks into one.
merge_free_blocks:
    push ax
    push bx
    push dx
    push es
    push ds
    mov ax, ARENA_MCB
.block:
    mov es, ax
    cmp byte [es:MCB_TYPE], 'Z'
    je .done
    mov dx, ax
    add dx, [es:MCB_SIZE]
    inc dx                      ; the next block's control block
    cmp word [es:MCB_OWNER], 0
    jne .advance
    mov ds, dx
    cmp word [ds:MCB_OWNER], 0
    jne .advance
    mov bl, [ds:MCB_TYPE]
    mov [es:MCB_TYPE], bl
    mov bx, [ds:MCB_SIZE]
    inc bx
    add [es:MCB_SIZE], bx
    jmp .block                  ; the same block again, now larger
.advance:
    mov ax, dx
    jmp .block
.done:
    pop ds
    pop es
    pop dx
    pop bx
    pop ax
    ret

; Cuts the block whose control block is at ES to BX paragraphs; the rest
; becomes a free block. ES's block must be larger than BX.
split_block:
    push ax
    push ds
    mov ax, es
    add ax, bx
    inc ax
    mov ds, ax
    mov al, [es:MCB_TYPE]
    mov [ds:MCB_TYPE], al
    mov word [ds:MCB_OWNER], 0
    mov ax, [es:MCB_SIZE]
    sub ax, bx
    dec ax
    mov [ds:MCB_SIZE], ax
    mov byte [es:MCB_TYPE], 'M'
    mov [es:MCB_SIZE], bx
    pop ds
    pop ax
    ret

; AH = 48h: BX paragraphs, first fit. AX = segment, or AX = 8 and BX = the
; largest free block with carry set.
dos_allocate:
    push es
    push dx
    push cx
    call merge_free_blocks
    xor cx, cx                  ; largest free block seen
    mov ax, ARENA_MCB
.block:
    mov es, ax
    cmp word [es:MCB_OWNER], 0
    jne .advance
    mov dx, [es:MCB_SIZE]
    test byte [cs:parameters + P_FLAGS], FLAG_NO_MEMORY
    jnz .too_small
    cmp dx, bx
    jae .take
.too_small:
    cmp dx, cx
    jbe .advance
    mov cx, dx
.advance:
    cmp byte [es:MCB_TYPE], 'Z'
    je .fail
    add ax, [es:MCB_SIZE]
    inc ax
    jmp .block
.take:
    je .owned
    call split_block
.owned:
    mov word [es:MCB_OWNER], PROGRAM_SEGMENT
    inc ax
    call fill_block
    pop cx
    pop dx
    pop es
    jmp iret_carry_clear
.fail:
    mov bx, cx
    mov ax, 8
    pop cx
    pop dx
    pop es
    jmp iret_carry_set

; ES at a block's control block plus one, or carry set and AX = 9.
check_block:
    push ax
    mov ax, es
    dec ax
    mov es, ax
    pop ax
    cmp byte [es:MCB_TYPE], 'M'
    je .good
    cmp byte [es:MCB_TYPE], 'Z'
    je .good
    stc
    ret
.good:
    clc
    ret

; AH = 49h: ES = the block's segment.
dos_free:
    push es
    call check_block
    jc .bad
    mov word [es:MCB_OWNER], 0
    pop es
    jmp iret_carry_clear
.bad:
    pop es
    mov ax, 9
    jmp iret_carry_set

; AH = 4Ah: ES = the block's segment, BX = its new size. Growing takes the
; free block behind it; when that is not enough, AX = 8 and BX = the most
; the block can have.
dos_resize:
    push es
    push ds
    push dx
    call check_block
    jc .bad
    call merge_free_blocks
    mov dx, [es:MCB_SIZE]
    cmp bx, dx
    jbe .shrink
    ; the block behind, when it is free, can be added
    cmp byte [es:MCB_TYPE], 'Z'
    je .too_big
    mov ax, es
    add ax, dx
    inc ax
    mov ds, ax
    cmp word [ds:MCB_OWNER], 0
    jne .too_big
    add dx, [ds:MCB_SIZE]
    inc dx
    cmp bx, dx
    ja .too_big
    mov al, [ds:MCB_TYPE]
    mov [es:MCB_TYPE], al
    mov [es:MCB_SIZE], dx
.shrink:
    je .done
    call split_block
.done:
    pop dx
    pop ds
    pop es
    jmp iret_carry_clear
.too_big:
    mov bx, dx
    mov ax, 8
    pop dx
    pop ds
    pop es
    jmp iret_carry_set
.bad:
    mov ax, 9
    pop dx
    pop ds
    pop es
    jmp iret_carry_set

dos_terminate:
    mov [cs:exit_code], al
    mov byte [cs:ended_how], '4'
    mov word [cs:ended_how_text], text_via_4c
    jmp program_ended

dos_terminate_zero:
    mov byte [cs:exit_code], 0
    mov byte [cs:ended_how], '0'
    mov word [cs:ended_how_text], text_via_21_00
    jmp program_ended

int20_handler:
    mov byte [cs:exit_code], 0
    mov byte [cs:ended_how], '2'
    mov word [cs:ended_how_text], text_via_int20
    jmp program_ended

; Processor exceptions in the program end it, so that a fault shows as one
; instead of a hang.
fault_divide:
    mov word [cs:ended_how_text], text_fault_divide
    jmp fault
fault_opcode:
    mov word [cs:ended_how_text], text_fault_opcode
    jmp fault
fault_general:
    mov word [cs:ended_how_text], text_fault_general
fault:
    mov byte [cs:ended_how], 'f'
    mov byte [cs:exit_code], 0FFh
    jmp program_ended

; ---------------------------------------------------------------- files
; AH = 3Dh: DS:DX the path, AL the access (0, read, only: the disk is
; read-only). AX = the handle, or carry and AX = 2 (not found) or 5 (access
; denied: a directory, or writing asked for).
dos_open:
    cld
    push ds
    push es
    pushad
    push cs
    pop es
    mov si, dx
    mov di, path_buffer
    mov bl, al
    ; A name without its drive is on A:, one without a directory in the
    ; current one, the root.
    cmp byte [si + 1], ':'
    je .copy
    mov ax, 'A:'
    stosw
    cmp byte [si], '\'
    je .copy
    mov al, '\'
    stosb
.copy:
    mov cx, 64
.char:
    lodsb
    cmp al, 'a'
    jb .store
    cmp al, 'z'
    ja .store
    sub al, 20h
.store:
    stosb
    test al, al
    jz .named
    loop .char
    mov byte [es:di], 0         ; too long for any name of the table
.named:
    push cs
    pop ds
    mov [io_access], bl
    mov si, text_file_open
    call debug_program_field
    mov si, path_buffer
    call debug_text
    xor bx, bx
.entry:
    cmp bl, [file_table + F_COUNT]
    jae .not_found
    mov si, bx
    shl si, 5
    add si, file_table + F_ENTRIES
    mov di, path_buffer
    push si
.same:
    mov al, [si]
    cmp al, [di]
    jne .next
    inc si
    inc di
    test al, al
    jnz .same
    pop si
    test byte [si + E_FLAGS], E_DIRECTORY
    jnz .denied
    test byte [io_access], 07h
    jnz .denied
    mov byte [file_open + bx], 1
    mov di, bx
    shl di, 2
    mov dword [file_position + di], 0
    lea ax, [bx + FIRST_HANDLE]
    call debug_result
    mov [io_result], ax
    popad
    mov ax, [cs:io_result]
    pop es
    pop ds
    jmp iret_carry_clear
.next:
    pop si
    inc bx
    jmp .entry
.not_found:
    mov ax, 2
    jmp .failed
.denied:
    mov ax, 5
.failed:
    or ax, 8000h                ; to the log as an error: 8000h and the code
    call debug_result
    mov [io_result], ax
    popad
    mov ax, [cs:io_result]
    and ax, 7FFFh
    pop es
    pop ds
    jmp iret_carry_set

; " result=" and AX in hexadecimal, and the line's end.
debug_result:
    push ax
    push cx
    push ax
    mov si, text_file_result
    call debug_text
    pop ax
    call debug_hex_word
    mov al, 10
    call debug_char
    pop cx
    pop ax
    ret

; The text at SI, then "program=N ".
debug_program_field:
    push ax
    push bx
    push cx
    call debug_text
    mov al, [program_index]
    inc al
    call debug_decimal
    mov al, ' '
    call debug_char
    pop cx
    pop bx
    pop ax
    ret

; BX the handle: SI = its file's entry and DI = 4 times its index, carry
; clear; carry set when no file is open under it. DS = CS.
open_file_of:
    cmp bx, FIRST_HANDLE
    jb .bad
    sub bx, FIRST_HANDLE
    cmp bl, [file_table + F_COUNT]
    jae .bad
    cmp bh, 0
    jne .bad
    cmp byte [file_open + bx], 1
    jne .bad
    mov si, bx
    shl si, 5
    add si, file_table + F_ENTRIES
    mov di, bx
    shl di, 2
    clc
    ret
.bad:
    stc
    ret

; AH = 3Eh: BX the handle. Carry and AX = 6 for no open file.
dos_close:
    push ds
    pushad
    push cs
    pop ds
    call open_file_of
    jc handle_failed
    mov byte [file_open + bx], 0
    popad
    pop ds
    jmp iret_carry_clear

; Every file function that meets a handle of no open file: AX = 6.
handle_failed:
    popad
    pop ds
    mov ax, 6
    jmp iret_carry_set

; AH = 3Fh: BX the handle, CX the count, DS:DX the buffer. AX = the bytes
; read: as many as asked for, or as the file still holds from where it
; stands. Sector by sector through a buffer of one sector.
dos_read:
    cld
    mov [cs:io_segment], ds
    push ds
    push es
    pushad
    push cs
    pop ds
    call open_file_of
    jc handle_failed_es
    mov [io_offset], dx
    mov eax, [file_position + di]
    mov [io_position], eax
    push si
    mov si, text_file_read
    call debug_program_field
    mov si, text_file_handle
    call debug_text
    pop si
    push cx
    lea ax, [bx + FIRST_HANDLE]
    call debug_hex_word
    mov si, text_file_position
    call debug_text
    mov eax, [io_position]
    shr eax, 16
    call debug_hex_word
    mov ax, [io_position]
    call debug_hex_word
    mov si, text_file_count
    call debug_text
    pop ax
    push ax
    call debug_hex_word
    mov al, 10
    call debug_char
    pop cx
    mov si, bx
    shl si, 5
    add si, file_table + F_ENTRIES
    ; the count: no more than the file holds after where it stands
    mov eax, [si + E_SIZE]
    sub eax, [io_position]
    jae .some
    xor eax, eax
.some:
    movzx ecx, cx
    cmp eax, ecx
    jae .counted
    mov ecx, eax
.counted:
    mov [io_left], cx
    mov [io_done], word 0
.chunk:
    cmp word [io_left], 0
    je .read
    mov eax, [io_position]
    shr eax, 9
    add eax, [si + E_LBA]
    push si
    push bx
    mov cx, 1
    mov bx, BOUNCE_SEGMENT
    call read_sectors
    pop bx
    pop si
    jc .disk
    mov cx, [io_position]
    and cx, 511
    mov dx, cx                  ; where in the sector
    neg cx
    add cx, 512                 ; what the sector still holds
    cmp cx, [io_left]
    jbe .copy
    mov cx, [io_left]
.copy:
    sub [io_left], cx
    movzx eax, cx
    add [io_position], eax
    push si
    mov es, [io_segment]
    mov di, [io_offset]
    add di, [io_done]
    add [io_done], cx
    push ds
    mov ax, BOUNCE_SEGMENT
    mov ds, ax
    mov si, dx
    rep movsb
    pop ds
    pop si
    jmp .chunk
.read:
    mov di, bx
    shl di, 2
    mov eax, [io_position]
    mov [file_position + di], eax
    popad
    mov ax, [cs:io_done]
    pop es
    pop ds
    jmp iret_carry_clear
.disk:
    popad
    mov ax, 1Eh                 ; read fault
    pop es
    pop ds
    jmp iret_carry_set

handle_failed_es:
    popad
    pop es
    pop ds
    mov ax, 6
    jmp iret_carry_set

; AH = 42h: BX the handle, AL the origin (0 the start, 1 where the file
; stands, 2 its end), CX:DX the distance, signed. DX:AX = the new place;
; carry and AX = 1 for another origin or a place before the start.
dos_seek:
    push ds
    pushad
    push cs
    pop ds
    mov bp, ax
    call open_file_of
    jc handle_failed
    mov bx, si
    xor eax, eax
    mov si, bp
    and si, 0FFh
    cmp si, 1
    jb .from
    mov eax, [file_position + di]
    je .from
    cmp si, 2
    jne .bad
    mov eax, [bx + E_SIZE]
.from:
    shl ecx, 16
    mov cx, dx
    add eax, ecx
    jc .carried
    test ecx, ecx               ; a distance before the start of the file
    js .bad
    jmp .place
.carried:
    test ecx, ecx
    jns .bad                    ; past 4 GB
.place:
    mov [file_position + di], eax
    mov [io_position], eax
    popad
    mov ax, [cs:io_position]
    mov dx, [cs:io_position + 2]
    pop ds
    jmp iret_carry_clear
.bad:
    popad
    mov ax, 1
    pop ds
    jmp iret_carry_set

; ---------------------------------------------------------------- output
; AL to the program's serial port, once its transmitter is empty, or to its
; channel of port E9h.
serial_char:
    test byte [cs:parameters + P_FLAGS], FLAG_PORT_E9
    jz .serial
    push ax
    mov ah, [cs:program_index]
    inc ah
    call e9_char
    pop ax
    ret
.serial:
    push dx
    push ax
    mov dx, [cs:output_port]
    add dx, 5                   ; line status register
.wait:
    in al, dx
    test al, 20h
    jz .wait
    sub dx, 5
    pop ax
    out dx, al
    pop dx
    ret

debug_char:
    test byte [cs:parameters + P_FLAGS], FLAG_PORT_E9
    jnz .channel
    out DEBUG_CONSOLE, al
    ret
.channel:
    push ax
    mov ah, CHANNEL_STATUS
    call e9_char
    pop ax
    ret

; AL to port E9h in channel AH.
e9_char:
    cmp ah, [cs:e9_channel]
    je .same
    call e9_channel_change
.same:
    out DEBUG_CONSOLE, al
    ret

; A NUL and the channel AH: what follows belongs to that channel.
e9_channel_change:
    push ax
    mov [cs:e9_channel], ah
    mov al, 0
    out DEBUG_CONSOLE, al
    mov al, ah
    out DEBUG_CONSOLE, al
    pop ax
    ret

; DS:SI, NUL-terminated, to the debug console.
debug_text:
    lodsb
    test al, al
    jz .end
    call debug_char
    jmp debug_text
.end:
    ret

; AL in decimal.
debug_decimal:
    movzx ax, al
    mov bl, 10
    xor cx, cx
.digit:
    div bl
    push ax
    inc cx
    movzx ax, al
    test ax, ax
    jnz .digit
.print:
    pop ax
    mov al, ah
    add al, '0'
    call debug_char
    loop .print
    ret

; AX in four hexadecimal digits.
debug_hex_word:
    mov cx, 4

; The CX highest digits of AX, highest first.
debug_hex_digits:
    rol ax, 4
    push ax
    and al, 0Fh
    add al, '0'
    cmp al, '9'
    jbe .out
    add al, 'A' - '9' - 1
.out:
    call debug_char
    pop ax
    loop debug_hex_digits
    ret

; ---------------------------------------------------------------- PC-98
; Mechanism #1 access to a byte of 00:00.0, the host bridge: BL = offset.
host_bridge_port:
    push eax
    movzx eax, bl
    and al, 0FCh
    or eax, 80000000h
    mov dx, 0CF8h
    out dx, eax
    pop eax
    mov dx, 0CFCh
    push bx
    and bx, 3
    add dx, bx
    pop bx
    ret

read_host_bridge_byte:
    call host_bridge_port
    in al, dx
    ret

write_host_bridge_byte:
    call host_bridge_port
    out dx, al
    ret

; The word at F8E8:0000 (in the F0000h segment) that names a PC-98. SeaBIOS
; runs from shadow RAM there and leaves it read-only; the host bridge's PAM0
; register (bits 5..4 for F0000h-FFFFFh) makes it writable for the one write
; and read-only again. Its offset depends on the chipset. Then INT 1Fh is
; the PC-98 BIOS. Carry set when the host bridge is not known or the word
; does not read 2198h afterwards.
PC98_MACHINE_WORD equ 2198h
PAM_ENABLE_F      equ 30h           ; reads and writes go to DRAM
become_pc98:
    mov dx, 0CF8h
    mov eax, 80000000h
    out dx, eax
    mov dx, 0CFCh
    in eax, dx
    mov bl, 59h                 ; i440FX (pc)
    cmp eax, 12378086h
    je .open
    mov bl, 90h                 ; Q35 MCH (q35)
    cmp eax, 29C08086h
    je .open
    mov si, text_pc98_no_bridge
    call debug_text
    stc
    ret
.open:
    call read_host_bridge_byte
    mov ah, al
    or al, PAM_ENABLE_F
    call write_host_bridge_byte
    push es
    mov cx, 0F8E8h
    mov es, cx
    mov word [es:0], PC98_MACHINE_WORD
    mov al, ah
    call write_host_bridge_byte
    cmp word [es:0], PC98_MACHINE_WORD
    pop es
    jne .not_written
    mov word [1Fh * 4], pc98_bios
    mov word [1Fh * 4 + 2], 0
    mov si, text_pc98_ready
    call debug_text
    mov ax, [1Ah * 4 + 2]       ; where the PCI BIOS is entered, for the runner
    call debug_hex_word
    mov al, ':'
    call debug_char
    mov ax, [1Ah * 4]
    call debug_hex_word
    mov al, 10
    call debug_char
    clc
    ret
.not_written:
    mov si, text_pc98_not_written
    call debug_text
    stc
    ret

; INT 1Ah in front of the BIOS's, for a PCI BIOS that the machine does not
; have: PCI_BIOS_PRESENT (AX = B101h) answers as the BIOS does but with BX
; from the parameters (FLAG_BIOS_VERSION), or with carry set and AH = 81h as
; where there is no PCI BIOS (FLAG_NO_PCI_BIOS). Every other call goes on to
; the BIOS.
pci_bios_present_answer:
    cmp ax, 0B101h
    jne .read
    test byte [cs:parameters + P_FLAGS], FLAG_NO_PCI_BIOS
    jnz .absent
    test byte [cs:parameters + P_FLAGS], FLAG_BIOS_VERSION
    jz .bios
    pushf
    call far [cs:pci_bios_entry]
    mov bx, [cs:parameters + P_BIOS_VERSION]
    retf 2                      ; the flags as the BIOS left them
.absent:
    mov ah, 81h
    jmp iret_carry_set
.read:
    cmp ax, 0B108h
    jb .bios
    cmp ax, 0B10Ah
    ja .bios
    push si
    mov si, [cs:slot]
    test byte [cs:si + S_FLAGS], SLOT_TRACE_CONFIG
    pop si
    jz .bios
    call report_config_read
.bios:
    jmp far [cs:pci_bios_entry]

; ZF clear when some program's slot asks for its configuration reads.
any_config_trace:
    push ax
    push bx
    push cx
    mov bx, parameters + P_PROGRAMS + S_FLAGS
    movzx cx, byte [parameters + P_COUNT]
    xor al, al
.slot:
    jcxz .end
    or al, [bx]
    add bx, PROGRAM_SLOT
    dec cx
    jmp .slot
.end:
    test al, SLOT_TRACE_CONFIG
    pop cx
    pop bx
    pop ax
    ret

; One line on the debug console: "config-read program=N ax=... bx=... di=...",
; in hexadecimal; every register and flag is kept.
report_config_read:
    pushf
    pushad
    push ds
    mov [cs:call_ax], ax
    mov [cs:call_bx], bx
    mov [cs:call_di], di
    xor bx, bx
    mov ds, bx
    mov si, text_config_read
    call debug_text
    mov al, [program_index]
    inc al
    call debug_decimal
    mov bx, config_read_fields
.field:
    mov si, [bx]
    test si, si
    jz .end
    call debug_text
    mov si, [bx + 2]
    mov ax, [si]
    call debug_hex_word
    add bx, 4
    jmp .field
.end:
    mov al, 10
    call debug_char
    pop ds
    popad
    popf
    ret

config_read_fields:
    dw text_field_ax, call_ax
    dw text_field_bx, call_bx
    dw text_field_di, call_di
    dw 0

; INT 1Fh. AX = CC0Eh with BX = 0 and DS = D800h is GET_IRQ_ROUTING_OPTIONS:
; handed on to INT 1Ah AX = B10Eh with DS = F000h and the caller's ES:DI.
; Anything else answers AH = 81h (FUNC_NOT_SUPPORTED), carry set. Every call
; is reported with the registers it came with, the descriptor at ES:DI, and
; the answer, so that the runner can check them.
pc98_bios:
    mov [cs:call_ax], ax
    mov [cs:call_bx], bx
    mov [cs:call_ds], ds
    mov [cs:call_es], es
    mov [cs:call_di], di
    push eax
    mov ax, [es:di]             ; bufferSize
    mov [cs:call_size], ax
    mov eax, [es:di + 2]        ; dataBuffer, offset and segment
    mov [cs:call_buffer], eax
    pop eax
    inc byte [cs:pc98_calls]
    cmp ax, 0CC0Eh
    jne .unsupported
    test bx, bx
    jnz .unsupported
    push ax
    mov ax, ds
    cmp ax, 0D800h
    pop ax
    jne .unsupported
    cmp byte [cs:pc98_calls], 2
    jne .forward
    push si
    mov si, [cs:slot]
    test byte [cs:si + S_FLAGS], SLOT_FAIL_SECOND_1F
    pop si
    jz .forward
    mov ah, 89h                 ; the runner wants this call to fail
    stc
    jmp .answer
.forward:
    push ds
    push word 0F000h
    pop ds
    mov ax, 0B10Eh
    int 1Ah
    pop ds
    jmp .answer
.unsupported:
    mov ah, 81h
    stc
.answer:
    pushf
    call report_pc98_call
    popf
    jc .failed
    jmp iret_carry_clear
.failed:
    jmp iret_carry_set

; One line on the debug console: "int1f program=N ax=... bx=... ds=... es=...
; di=... size=... buffer=SSSS:OOOO answer=AH carry=C", in hexadecimal. The
; carry flag is the answer's; every register is kept.
report_pc98_call:
    pushf
    pushad
    push ds
    push es
    setc [cs:call_carry]
    mov [cs:call_answer], ah
    xor bx, bx
    mov ds, bx
    mov es, bx
    mov si, text_int1f
    call debug_text
    mov al, [program_index]
    inc al
    call debug_decimal
    mov bx, pc98_call_fields
.field:
    mov si, [bx]
    test si, si
    jz .end
    call debug_text
    mov si, [bx + 2]
    mov ax, [si]
    call debug_hex_word
    add bx, 4
    jmp .field
.end:
    mov si, text_pc98_answer
    call debug_text
    mov al, [call_answer]
    call debug_hex_byte
    mov si, text_pc98_carry
    call debug_text
    mov al, [call_carry]
    add al, '0'
    call debug_char
    mov al, 10
    call debug_char
    pop es
    pop ds
    popad
    popf
    ret

; AL in two hexadecimal digits.
debug_hex_byte:
    push cx
    push ax
    mov ah, al
    mov cx, 2
    call debug_hex_digits
    pop ax
    pop cx
    ret

pc98_call_fields:
    dw text_field_ax, call_ax
    dw text_field_bx, call_bx
    dw text_field_ds, call_ds
    dw text_field_es, call_es
    dw text_field_di, call_di
    dw text_field_size, call_size
    dw text_field_buffer, call_buffer + 2
    dw text_field_colon, call_buffer
    dw 0

; ---------------------------------------------------------------- data
text_done:           db "done", 10, 0
text_environment:    db "COMSPEC=A:\COMMAND.COM", 0
text_file_open:      db "file-open program=", 0
text_file_result:    db " result=", 0
text_file_read:      db "file-read program=", 0
text_file_handle:    db "handle=", 0
text_file_position:  db " position=", 0
text_file_count:     db " count=", 0
text_disk_failed:    db "disk read failed", 10, 0
text_bad_parameters: db "no parameters", 10, 0
text_program:        db "program=", 0
text_status:         db " status=", 0
text_via:            db " via=", 0
text_via_4c:         db "4c", 0
text_via_21_00:      db "21-00", 0
text_via_int20:      db "int20", 0
text_unsupported:    db "unsupported:", 0
text_fault_divide:   db "fault:divide", 0
text_fault_opcode:   db "fault:opcode", 0
text_fault_general:  db "fault:general", 0
text_shutdown:       db "Shutdown", 0
text_pc98_ready:     db "pc98 word=2198 int1a=", 0
text_pc98_no_bridge: db "pc98: host bridge without a known PAM register", 10, 0
text_pc98_not_written: db "pc98: the word at F8E8:0000 did not take 2198h", 10, 0
text_int1f:          db "int1f program=", 0
text_config_read:    db "config-read program=", 0
text_field_ax:       db " ax=", 0
text_field_bx:       db " bx=", 0
text_field_ds:       db " ds=", 0
text_field_es:       db " es=", 0
text_field_di:       db " di=", 0
text_field_size:     db " size=", 0
text_field_buffer:   db " buffer=", 0
text_field_colon:    db ":", 0
text_pc98_answer:    db " answer=", 0
text_pc98_carry:     db " carry=", 0

serial_ports:   dw 3F8h, 2F8h, 3E8h     ; COM1, COM2, COM3

lead_bytes_none:      dw 0
lead_bytes_shift_jis: db 81h, 9Fh, 0E0h, 0FCh, 0, 0

memory_top:     dw 0
pci_bios_entry: dd 0                ; the BIOS's own INT 1Ah
loader_stack:   dw 0
output_port:    dw 0
slot:           dw 0
unsupported_ax: dw 0
ended_how_text: dw 0
program_index:  db 0
ended_how:      db 0
exit_code:      db 0
e9_channel:     db 0FFh             ; none yet: the first byte names its channel
pc98_calls:     db 0                ; INT 1Fh calls of the running program
call_ax:        dw 0
call_bx:        dw 0
call_ds:        dw 0
call_es:        dw 0
call_di:        dw 0
call_size:      dw 0
call_buffer:    dd 0
io_segment:     dw 0
io_offset:      dw 0
io_left:        dw 0
io_done:        dw 0
io_result:      dw 0
io_position:    dd 0
io_access:      db 0
file_open:      times MAX_FILES db 0
    align 4
file_position:  times MAX_FILES dd 0
path_buffer:    times 72 db 0
call_answer:    db 0
call_carry:     db 0

    times STAND_IN_SECTORS * 512 - ($ - $$) db 0

; The parameter sector is read here, right behind the stand-in, then the
; file table, the one-sector buffer of file reads, and the environment
; block behind its memory control block.
parameters equ 7C00h + STAND_IN_SECTORS * 512
file_table equ parameters + PARAMETER_SECTORS * 512
BOUNCE_SEGMENT equ (file_table + 512) >> 4
ENVIRONMENT_SEGMENT equ BOUNCE_SEGMENT + 20h + 1
