; EATMEM.COM N: stays resident holding all conventional memory but N KB,
; so that the next program finds only N KB free.
        org     0x100
        xor     cx, cx                  ; N from the command tail
        mov     si, 0x81
.digit: lodsb
        cmp     al, ' '
        je      .digit
        sub     al, '0'
        jb      .parsed
        cmp     al, 9
        ja      .parsed
        xor     ah, ah
        imul    cx, cx, 10
        add     cx, ax
        jmp     .digit
.parsed:
        shl     cx, 6                   ; KB to paragraphs
        mov     dx, [2]                 ; top of our memory block
        mov     ax, cs
        sub     dx, ax                  ; paragraphs we own
        sub     dx, cx                  ; keep all but N KB
        mov     ax, 0x3100              ; terminate and stay resident
        int     0x21
