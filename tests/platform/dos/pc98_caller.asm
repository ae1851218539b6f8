; SPDX-License-Identifier: GPL-2.0-or-later
; Copyright The Busroll authors
; For tests only: a .COM that calls the PC-98 form of GET_IRQ_ROUTING_OPTIONS
; (INT 1Fh, AX = CC0Eh, BX = 0, DS = D800h, ES:DI at the descriptor) three
; times with one register wrong, then once rightly, so that the runner's
; check of those registers is seen to find each fault.

    bits 16
    org 100h

    mov di, descriptor
    mov ax, 0F000h              ; DS as the PC/AT form (INT 1Ah) has it
    xor bx, bx
    call call_int1f
    mov ax, 0D800h
    mov bx, 1                   ; BX not 0
    call call_int1f
    mov ax, 0D800h
    xor bx, bx
    mov word [function], 0B10Eh ; the PC/AT function number
    call call_int1f
    mov ax, 0D800h
    xor bx, bx
    mov word [function], 0CC0Eh
    call call_int1f
    mov ax, 4C00h
    int 21h

; INT 1Fh with DS = AX, BX as given, AX = [function] and ES:DI at the
; descriptor, which is cleared first.
call_int1f:
    mov word [descriptor], 0
    mov dword [descriptor + 2], 0
    push ds
    mov cx, [function]
    mov ds, ax
    mov ax, cx
    int 1Fh
    pop ds
    ret

function:   dw 0CC0Eh
descriptor: dw 0, 0, 0
