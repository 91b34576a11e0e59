; tilewave.com start-up: a DOS .COM program that runs its C++ code in 32-bit
; protected mode with flat segments based at the program's own load address,
; and goes back to real mode for every BIOS or DOS call.
;
; Memory: everything (code, data, both stacks) lies in the one 64 KB segment
; DOS loaded us into, so real mode reaches it all through CS. Protected-mode
; segments start at the same linear address with a 4 GB limit, so an offset
; is the same in both modes; other linear addresses (video memory, DOS
; memory blocks) are reached as linear address minus program_linear_base,
; wrapping round 4 GB.
;
; Interrupts stay off in protected mode (there is no IDT); pending ones,
; the keyboard's among them, are taken during the next real-mode call.

        bits 16
        section .stub16 progbits alloc exec write align=16

        global  start
        global  real_mode_interrupt
        global  program_linear_base
        global  real_segment
        extern  main                    ; C++: int main(int argc, char** argv)
        extern  bss_start, bss_end, program_paragraphs, stack32_top

%macro load_flat_data_segments 0
        mov     ax, SEL_DATA32
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
%endmacro

SEL_CODE32 equ 0x08
SEL_DATA32 equ 0x10
SEL_CODE16 equ 0x18
SEL_DATA16 equ 0x20

start:
        ; A processor already in protected mode (V86 under EMM386 or
        ; Windows) cannot be switched by hand.
        smsw    ax
        test    al, 1
        jz      .real_mode
        mov     dx, v86_message
        mov     ah, 0x09
        int     0x21
        mov     ax, 0x4C01
        int     0x21
.real_mode:
        cld
        mov     sp, stack16_top
        ; Give back the memory a .COM program is handed beyond its own.
        mov     bx, program_paragraphs
        mov     ah, 0x4A
        int     0x21

        ; Segment bases and the GDT's linear address.
        xor     eax, eax
        mov     ax, cs
        mov     [real_segment], ax
        mov     [far_to_real + 3], ax
        shl     eax, 4
        mov     [program_linear_base], eax
        mov     bx, gdt + 8
        mov     cx, 4
.patch: mov     [bx + 2], ax            ; base 0-15
        ror     eax, 16
        mov     [bx + 4], al            ; base 16-23
        mov     [bx + 7], ah            ; base 24-31
        ror     eax, 16
        add     bx, 8
        loop    .patch
        add     eax, gdt
        mov     [gdtr + 2], eax

        cli
        o32 lgdt [gdtr]
        mov     eax, cr0
        or      al, 1
        mov     cr0, eax
        jmp     dword SEL_CODE32:protected_start

        bits 32
protected_start:
        load_flat_data_segments
        mov     esp, stack32_top
        mov     edi, bss_start          ; zero .bss (the stacks are above it)
        mov     ecx, bss_end
        sub     ecx, edi
        xor     eax, eax
        rep     stosb
        fninit
        push    0                       ; argv: none
        push    0                       ; argc: none
        call    main
        add     esp, 8
        ; main's status to DOS
        mov     ah, 0x4C
        mov     [regs_eax], eax
        push    regs
        push    0x21
        call    real_mode_interrupt

; void real_mode_interrupt(int number, RealRegs* regs)
; RealRegs: eax, ebx, ecx, edx, esi, edi (32 bits each), ds, es, flags (16).
real_mode_interrupt:
        pushad
        mov     [saved_esp], esp
        mov     eax, [esp + 36]
        mov     [int_number], al
        mov     esi, [esp + 40]
        mov     [regs_pointer], esi
        mov     edi, regs
        mov     ecx, REGS_SIZE
        rep     movsb
        jmp     SEL_CODE16:.protected16

        bits 16
.protected16:
        mov     ax, SEL_DATA16
        mov     ds, ax
        mov     es, ax
        mov     ss, ax
        mov     eax, cr0
        and     al, 0xFE
        mov     cr0, eax
far_to_real:
        jmp     0:.real                 ; segment patched at start-up

.real:
        mov     ax, cs
        mov     ds, ax
        mov     ss, ax
        mov     sp, stack16_top
        mov     ax, [regs_es]
        mov     es, ax
        mov     eax, [regs_eax]
        mov     ebx, [regs_ebx]
        mov     ecx, [regs_ecx]
        mov     edx, [regs_edx]
        mov     esi, [regs_esi]
        mov     edi, [regs_edi]
        push    word [regs_ds]
        pop     ds
        sti
        db      0xCD                    ; int imm8
int_number:
        db      0x21
        cli
        mov     [cs:regs_eax], eax
        mov     [cs:regs_ebx], ebx
        mov     [cs:regs_ecx], ecx
        mov     [cs:regs_edx], edx
        mov     [cs:regs_esi], esi
        mov     [cs:regs_edi], edi
        mov     [cs:regs_ds], ds
        mov     [cs:regs_es], es
        pushf
        pop     word [cs:regs_flags]
        mov     ax, cs
        mov     ds, ax
        cld
        o32 lgdt [gdtr]
        mov     eax, cr0
        or      al, 1
        mov     cr0, eax
        jmp     dword SEL_CODE32:.back

        bits 32
.back:
        load_flat_data_segments
        mov     esp, [saved_esp]
        mov     esi, regs
        mov     edi, [regs_pointer]
        mov     ecx, REGS_SIZE
        rep     movsb
        popad
        ret

        align 8
gdt:    dq      0
        dw      0xFFFF, 0               ; 0x08 code, 32-bit, 4 GB
        db      0, 0x9A, 0xCF, 0
        dw      0xFFFF, 0               ; 0x10 data, 32-bit, 4 GB
        db      0, 0x92, 0xCF, 0
        dw      0xFFFF, 0               ; 0x18 code, 16-bit, 64 KB
        db      0, 0x9A, 0x00, 0
        dw      0xFFFF, 0               ; 0x20 data, 16-bit, 64 KB
        db      0, 0x92, 0x00, 0
gdt_end:
gdtr:   dw      gdt_end - gdt - 1
        dd      0

        align 4
program_linear_base: dd 0
saved_esp:      dd 0
regs_pointer:   dd 0
real_segment:   dw 0
regs:
regs_eax:       dd 0
regs_ebx:       dd 0
regs_ecx:       dd 0
regs_edx:       dd 0
regs_esi:       dd 0
regs_edi:       dd 0
regs_ds:        dw 0
regs_es:        dw 0
regs_flags:     dw 0
REGS_SIZE equ $ - regs

v86_message:
        db "tilewave needs the processor in real mode: run it without EMM386, QEMM or Windows.", 13, 10, "$"

        align 16
stack16:
        times 2048 db 0
stack16_top:

        section .note.GNU-stack noalloc noexec nowrite progbits
