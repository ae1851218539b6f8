; SPDX-License-Identifier: GPL-2.0-or-later
; Copyright The Busroll authors
; For tests only: a .COM that asks the PCI BIOS for the IRQ routing table
; (INT 1Ah AX = B10Eh, BX = 0, DS = F000h) into a buffer at offset 0010h of
; a segment of its own, filled with AAh first, and then looks for where the
; table went: it takes the first entry from the BIOS's own "$PIR" table in
; the F0000h segment and searches conventional memory for it. It prints one
; line:
;   probe answer=AH carry=C size=NNNN buffer=SSSS:OOOO next=WWWW table=LLLLL intact=I
; next: the word that follows the descriptor (a BIOS that reads the far
; pointer at the wrong offset meets it);; size: bufferSize after the call; table: the linear address where the
; table's first entry and all that follow (size bytes) were found, outside
; this program and the ROM, or FFFFF; intact: 1 when the buffer still holds
; only AAh. Copies that are there before the call (earlier programs' calls
; leave some) have their first byte inverted meanwhile, so that only what
; the call wrote is found; they are restored afterwards.

    bits 16
    org 100h

BUFFER_OFFSET equ 10h
BUFFER_BYTES  equ 200h
FILL          equ 0AAh

    ; the copies that are there before the call
    call find_pir
    jc .called
    mov word [size], BUFFER_BYTES
    mov byte [recording], 1
    call find_table
    mov byte [recording], 0
    call invert_earlier
.called:
    mov ax, cs
    add ax, 1000h               ; 64 KB above us: inside our memory block
    mov [descriptor + 4], ax
    mov word [size], BUFFER_BYTES
    mov es, ax
    mov di, BUFFER_OFFSET
    mov cx, BUFFER_BYTES
    mov al, FILL
    rep stosb
    push cs
    pop es
    mov di, descriptor
    xor bx, bx
    push ds
    mov ax, 0F000h
    mov ds, ax
    mov ax, 0B10Eh
    int 1Ah
    pop ds
    setc [carry]
    mov [answer], ah

    call find_pir
    jc .report
    call find_table
.report:
    call invert_earlier
    call check_intact
    call print_report
    mov ax, 4C00h
    int 21h

; The "$PIR" header on a 16-byte boundary of F0000h-FFFFFh; the entries
; follow its 32 bytes. Carry set when there is none.
find_pir:
    push es
    mov ax, 0F000h
    mov es, ax
    xor di, di
.next:
    cmp dword [es:di], '$PIR'
    je .found
    add di, 16
    jnz .next
    pop es
    stc
    ret
.found:
    add di, 32
    mov [entries], di
    pop es
    clc
    ret

; Every byte position of 00000h-9FFFFh whose [size] bytes (the first entry's
; 16 while recording) equal the BIOS's entries; the first one that is not in
; our own segment is the table. While recording, the copies are noted
; instead.
find_table:
    mov cx, [size]
    test cx, cx
    jz .done
    cmp byte [recording], 0
    je .segments
    mov cx, 16                  ; one entry is enough to recognise a copy
.segments:
    xor dx, dx                  ; segment, one paragraph at a time
.segment:
    mov bx, 0
.offset:
    push ds
    push cx
    mov ax, 0F000h
    mov ds, ax
    mov si, [cs:entries]
    mov es, dx
    mov di, bx
    repe cmpsb
    pop cx
    pop ds
    jne .next
    mov ax, cs                  ; our own segment holds no copy, so a hit there
    cmp dx, ax                  ; is ours only if it is in our first 64 KB
    jb .found
    add ax, 1000h
    cmp dx, ax
    jb .next
.found:
    movzx eax, dx
    shl eax, 4
    push ebx
    movzx ebx, bx
    add eax, ebx
    pop ebx
    cmp byte [recording], 0
    jne .record
    mov [table], eax
    ret
.record:
    mov si, [earlier_count]
    cmp si, EARLIER_MAX
    jae .next
    shl si, 2
    mov [earlier + si], eax
    inc word [earlier_count]
.next:
    inc bx
    cmp bx, 16
    jb .offset
    inc dx
    cmp dx, 0A000h
    jb .segment
.done:
    ret

; The first byte of every copy noted before the call, inverted.
invert_earlier:
    mov cx, [earlier_count]
    mov si, earlier
    jcxz .done
.copy:
    mov eax, [si]
    mov bx, ax
    and bx, 0Fh
    shr eax, 4
    mov es, ax
    not byte [es:bx]
    add si, 4
    loop .copy
.done:
    push cs
    pop es
    ret

check_intact:
    mov es, [descriptor + 4]
    mov di, BUFFER_OFFSET
    mov cx, BUFFER_BYTES
    mov al, FILL
    repe scasb
    jne .changed
    mov byte [intact], 1
.changed:
    push cs
    pop es
    ret

print_report:
    mov dx, text_answer
    call print
    mov al, [answer]
    call print_hex_byte
    mov dx, text_carry
    call print
    mov al, [carry]
    call print_hex_digit
    mov dx, text_size
    call print
    mov ax, [size]
    call print_hex_word
    mov dx, text_buffer
    call print
    mov ax, [descriptor + 4]
    call print_hex_word
    mov dx, text_colon
    call print
    mov ax, [descriptor + 2]
    call print_hex_word
    mov dx, text_next
    call print
    mov ax, [beyond]
    call print_hex_word
    mov dx, text_table
    call print
    mov eax, [table]
    shr eax, 16
    call print_hex_digit
    mov ax, [table]
    call print_hex_word
    mov dx, text_intact
    call print
    mov al, [intact]
    call print_hex_digit
    mov dx, text_line_end
    jmp print

print:
    mov ah, 09h
    int 21h
    ret

print_hex_word:
    push ax
    mov al, ah
    call print_hex_byte
    pop ax
print_hex_byte:
    push ax
    shr al, 4
    call print_hex_digit
    pop ax
print_hex_digit:
    push ax
    and al, 0Fh
    add al, '0'
    cmp al, '9'
    jbe .out
    add al, 'A' - '9' - 1
.out:
    mov [digit], al
    mov dx, digit
    call print
    pop ax
    ret

text_answer:   db "probe answer=$"
text_carry:    db " carry=$"
text_size:     db " size=$"
text_buffer:   db " buffer=$"
text_colon:    db ":$"
text_next:     db " next=$"
text_table:    db " table=$"
text_intact:   db " intact=$"
text_line_end: db 13, 10, "$"
digit:         db 0, "$"

descriptor: dw BUFFER_BYTES, BUFFER_OFFSET, 0
beyond:     dw 5000h                ; inside our memory block, far from the rest
size equ descriptor
entries:    dw 0
table:      dd 0FFFFFh
EARLIER_MAX equ 16
earlier:    times EARLIER_MAX dd 0
earlier_count: dw 0
recording:  db 0
answer:     db 0
carry:      db 0
intact:     db 0
