/* tilewave.com: loaded by DOS at offset 0x100 of its segment. Everything,
   both stacks included, stays in that one 64 KB segment. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(start)
SECTIONS
{
    . = 0x100;
    .text : { *(.stub16) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : ALIGN(16) {
        bss_start = .;
        *(.bss .bss.* COMMON)
        bss_end = .;
        . = ALIGN(16);
        . += 16384;
        stack32_top = .;
    }
    program_end = .;
    program_paragraphs = (program_end + 15) / 16;
    ASSERT(program_end <= 0xFFF0, "tilewave.com must fit in one 64 KB segment")
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
