; SPDX-License-Identifier: GPL-2.0-or-later
; Copyright The Busroll authors
; A .COM that asks the boot edition's loader the DOS calls that BUSROLL.COM
; and BUSDUMP.COM rely on, and a few around them, and prints each answer as
; a line KEY=VALUE (hex numbers, carry as 0 or 1). It ends with return
; code 42. boot_runner.py checks the answers against DOS's rules.
        org 100h
        cpu 386

start:
        mov ah, 30h                     ; get version: AL major, AH minor
        int 21h
        mov si, t_version
        call key
        call hex_ax
        call eol

        mov ax, 3306h                   ; true version in BX, revision and flags in DX
        xor bx, bx
        xor dx, dx
        int 21h
        push dx
        mov si, t_true
        call key
        mov ax, bx
        call hex_ax
        call space
        pop ax
        call hex_ax
        call eol

        push ds
        mov ax, 6300h                   ; DBCS lead-byte table at DS:SI
        xor si, si
        mov ds, si
        int 21h
        mov ax, [si]
        pop ds
        push ax
        mov si, t_lead
        call key
        pop ax
        call hex_ax
        call eol

        int 12h                         ; memory in KB, for the expected sizes
        push ax
        mov si, t_memory
        call key
        pop ax
        call hex_ax
        call eol
        mov si, t_psp
        call key
        mov ax, cs
        call hex_ax
        call eol

        mov ah, 4Ah                     ; keep 64 KB, as a .COM that wants memory does
        mov bx, 1000h
        int 21h

        mov ah, 48h                     ; more than there is
        mov bx, 0FFFFh
        int 21h
        mov [largest], bx
        mov si, t_alloc_ffff
        call carry_ax_bx

        mov ah, 48h                     ; exactly the largest block
        mov bx, [largest]
        int 21h
        mov [block], ax
        mov si, t_alloc_largest
        call carry_ax

        mov ah, 49h
        mov es, [block]
        int 21h
        mov si, t_free
        call carry_only
        mov ah, 49h                     ; the same block again: no block there
        mov es, [block]
        int 21h
        mov si, t_free_again
        call carry_ax

        push cs
        pop es
        mov ah, 4Ah                     ; our block, far larger than memory
        mov bx, 0FFFFh
        int 21h
        mov si, t_resize
        call carry_ax_bx_restore

        mov ax, cs                      ; inside our block, not where one begins
        inc ax
        mov es, ax
        mov ah, 4Ah
        mov bx, 10h
        int 21h
        push cs
        pop es
        mov si, t_resize_inner
        call carry_ax

        mov [far_50 + 2], cs            ; the prefix's far-call entry: INT 21h, RETF
        mov [stack_before], sp
        mov ah, 30h
        call far [far_50]
        mov bx, sp                      ; BX: how far SP moved over the call
        sub bx, [stack_before]
        mov si, t_far_call
        call key
        call hex_ax
        call space
        mov ax, bx
        call hex_ax
        call eol

        mov ah, 40h                     ; write to standard output and standard error
        mov bx, 1
        mov cx, m_handle_1_end - m_handle_1
        mov dx, m_handle_1
        int 21h
        mov si, t_write_1
        call carry_ax
        mov ah, 40h
        mov bx, 2
        mov cx, m_handle_2_end - m_handle_2
        mov dx, m_handle_2
        int 21h
        mov si, t_write_2
        call carry_ax
        mov ah, 40h                     ; a handle that is not open
        mov bx, 9
        mov cx, 1
        mov dx, m_handle_1
        int 21h
        mov si, t_write_9
        call carry_ax

        call page_test

        mov si, t_tail                  ; the command tail: its length and bytes
        call key
        xor ah, ah
        mov al, [80h]
        call hex_al
        call space
        mov cl, [80h]
        xor ch, ch
        mov si, 81h
.tail:  jcxz .tail_done
        lodsb
        call put
        dec cx
        jmp .tail
.tail_done:
        call eol
        mov si, t_tail_end
        call key
        mov bl, [80h]
        xor bh, bh
        mov al, [81h + bx]
        call hex_al
        call eol

        mov si, t_path                  ; the program's path behind the environment
        call key
        push ds
        mov ds, [2Ch]
        xor si, si
.env:   lodsb                           ; the variables, up to the empty one
        or al, [si]
        jnz .env
        add si, 3                       ; the second NUL and the word 0001h
.path:  lodsb
        or al, al
        jz .path_done
        call put
        jmp .path
.path_done:
        pop ds
        call eol

        mov ax, 3D00h
        mov dx, n_missing
        int 21h
        mov si, t_open_missing
        call carry_ax
        mov ax, 3D00h
        mov dx, n_no_folder
        int 21h
        mov si, t_open_no_folder
        call carry_ax
        mov ax, 3D02h                   ; read and write: the disk is read only
        mov dx, n_readme
        int 21h
        mov si, t_open_write
        call carry_ax

        mov ax, 3D00h
        mov dx, n_readme
        int 21h
        mov [handle], ax
        mov ax, 4202h                   ; to the end: the size
        mov bx, [handle]
        xor cx, cx
        xor dx, dx
        int 21h
        push ax
        push dx
        mov si, t_size
        call key
        pop ax
        call hex_ax
        pop ax
        call hex_ax
        call eol

        mov ax, 4200h
        mov bx, [handle]
        xor cx, cx
        xor dx, dx
        int 21h
        mov si, t_first
        call read_16
        mov ax, 4200h                   ; from the start to 100h, then back 10h and on 20h
        mov bx, [handle]
        xor cx, cx
        mov dx, 100h
        int 21h
        mov ax, 4201h
        mov cx, 0FFFFh
        mov dx, 0FFF0h
        int 21h
        mov ax, 4201h
        xor cx, cx
        mov dx, 10h
        int 21h
        mov si, t_at_100
        call read_16
        mov ax, 4202h                   ; past the end: nothing to read
        mov bx, [handle]
        xor cx, cx
        mov dx, 5
        int 21h
        mov ah, 3Fh
        mov bx, [handle]
        mov cx, 16
        mov dx, buffer
        int 21h
        push ax
        mov si, t_past_end
        call key
        pop ax
        call hex_ax
        call eol

        mov ah, 3Eh
        mov bx, [handle]
        int 21h
        mov si, t_close
        call carry_only
        mov ah, 3Eh
        mov bx, [handle]
        int 21h
        mov si, t_close_again
        call carry_ax

        mov ax, 4C2Ah
        int 21h

; The loader's screen output on a BIOS that writes the page in BH: with
; page 1 shown (INT 10h AH = 05h), a line through DOS must reach INT 10h
; AH = 0Eh with BH = 1, the page in the BIOS data area at 0040:0062. An
; INT 10h of ours in front of the BIOS's counts the teletype calls and
; those with another page; prints page-bh=CALLS OTHER-PAGE.
page_test:
        push es
        xor ax, ax
        mov es, ax
        cli
        mov ax, [es:10h * 4]
        mov [old_int10], ax
        mov ax, [es:10h * 4 + 2]
        mov [old_int10 + 2], ax
        mov word [es:10h * 4], int10_counter
        mov [es:10h * 4 + 2], cs
        sti
        mov ax, 0501h
        int 10h
        mov ah, 09h
        mov dx, m_page_1
        int 21h
        mov ax, 0500h
        int 10h
        cli
        mov ax, [old_int10]
        mov [es:10h * 4], ax
        mov ax, [old_int10 + 2]
        mov [es:10h * 4 + 2], ax
        sti
        pop es
        mov si, t_page_bh
        call key
        mov ax, [teletype_calls]
        call hex_ax
        call space
        mov ax, [other_page_calls]
        call hex_ax
        jmp eol

int10_counter:
        cmp ah, 0Eh
        jne .chain
        inc word [cs:teletype_calls]
        push ds
        push ax
        mov ax, 40h
        mov ds, ax
        cmp bh, [62h]
        pop ax
        pop ds
        je .chain
        inc word [cs:other_page_calls]
.chain:
        jmp far [cs:old_int10]

; Reads 16 bytes of the file and prints them as hex after the key at SI.
read_16:
        push si
        mov ah, 3Fh
        mov bx, [handle]
        mov cx, 16
        mov dx, buffer
        int 21h
        pop si
        call key
        mov cx, 16
        mov si, buffer
.byte:  lodsb
        call hex_al
        loop .byte
        jmp eol

; KEY=carry AX BX, KEY=carry AX, KEY=carry; carry from the call before.
carry_ax_bx_restore:
carry_ax_bx:
        pushf
        push bx
        push ax
        call key
        pop ax
        pop bx
        popf
        push bx
        call carry_digit
        call space
        call hex_ax
        call space
        pop ax
        call hex_ax
        jmp eol
carry_ax:
        pushf
        push ax
        call key
        pop ax
        popf
        call carry_digit
        call space
        call hex_ax
        jmp eol
carry_only:
        pushf
        call key
        popf
        call carry_digit
        jmp eol

carry_digit:
        push ax
        mov al, '0'
        adc al, 0
        call put
        pop ax
        ret

; Prints the NUL-terminated key at SI and "="; AX kept.
key:
        push ax
.next:  lodsb
        or al, al
        jz .done
        call put
        jmp .next
.done:  mov al, '='
        call put
        pop ax
        ret

hex_ax:
        push ax
        mov al, ah
        call hex_al
        pop ax
hex_al:
        push ax
        shr al, 4
        call hex_digit
        pop ax
        push ax
        and al, 0Fh
        call hex_digit
        pop ax
        ret
hex_digit:
        add al, '0'
        cmp al, '9'
        jbe put
        add al, 'A' - '9' - 1
        jmp put

; A blank, a line end: AX kept.
space:
        push ax
        mov al, ' '
        call put
        pop ax
        ret
eol:
        push ax
        mov al, 13
        call put
        mov al, 10
        call put
        pop ax
        ret
; Character output, AH = 02h; every register kept.
put:
        push ax
        push dx
        mov dl, al
        mov ah, 02h
        int 21h
        pop dx
        pop ax
        ret

t_version:        db "version", 0
t_true:           db "true-version", 0
t_lead:           db "lead-bytes", 0
t_memory:         db "memory", 0
t_psp:            db "psp", 0
t_alloc_ffff:     db "allocate-ffff", 0
t_alloc_largest:  db "allocate-largest", 0
t_free:           db "free", 0
t_free_again:     db "free-again", 0
t_resize:         db "resize-ffff", 0
t_resize_inner:   db "resize-no-block", 0
t_far_call:       db "far-call", 0
t_write_1:        db "write-1", 0
t_write_2:        db "write-2", 0
t_write_9:        db "write-9", 0
t_page_bh:        db "page-bh", 0
t_tail:           db "tail", 0
t_tail_end:       db "tail-end", 0
t_path:           db "path", 0
t_open_missing:   db "open-missing", 0
t_open_no_folder: db "open-no-folder", 0
t_open_write:     db "open-write", 0
t_size:           db "size", 0
t_first:          db "first", 0
t_at_100:         db "at-100", 0
t_past_end:       db "past-end", 0
t_close:          db "close", 0
t_close_again:    db "close-again", 0
n_missing:        db "A:\DOC\NOSUCH.TXT", 0
n_no_folder:      db "\NOSUCH\README.TXT", 0
n_readme:         db "\doc\busroll\readme.txt", 0

m_handle_1:       db "handle-1=standard output", 13, 10
m_handle_1_end:
m_handle_2:       db "handle-2=standard error", 13, 10
m_handle_2_end:
m_page_1:         db "page-1=shown on page 1", 13, 10, "$"

far_50:           dw 50h, 0
stack_before:     dw 0
old_int10:        dw 0, 0
teletype_calls:   dw 0
other_page_calls: dw 0
largest:          dw 0
block:            dw 0
handle:           dw 0
buffer:           times 16 db 0
