// The type library ServerFolio, carried inside the program file in the ELF
// section .typelib (com::TypeLibrary::SectionName), where the program reads
// it back from. This file belongs to the program itself, not to a library,
// so that the linker keeps the section.
asm(".pushsection .typelib, \"\", @progbits\n"
    ".incbin \"ServerFolio.tlb.json\"\n"
    ".popsection\n");
