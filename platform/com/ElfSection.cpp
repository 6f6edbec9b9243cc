/*
 * Extracts the contents of one named section from a 64-bit ELF file in this machine's byte order.
 * It maps the file, checks the header, locates the section table and the table of section names,
 * and walks the entries to the first one whose name matches. Offsets and sizes come from the file
 * itself, so they are compared with its real size before data is read through them; a damaged file
 * ends in an Error instead of a read beyond the mapping.
 */
#include "platform/com/ElfSection.h"

#include "platform/variant/Error.h"

#include <QFile>
#include <QSysInfo>

#include <cstring>
#include <elf.h>

namespace folio::com {

namespace {

[[noreturn]] void bad(const QString& path, const QString& what) {
    throw Error(QStringLiteral("Cannot read the program file %1: %2").arg(path, what));
}

// Whether [offset, offset + size) lies within a file of fileSize bytes.
bool within(quint64 offset, quint64 size, quint64 fileSize) {
    // Written without offset + size, which could wrap around: offset 8 with size 2^64 - 4 would
    // add up to 4 and seem to fit. The first test keeps the subtraction from wrapping in its turn.
    return offset <= fileSize && size <= fileSize - offset;
}

} // namespace

QByteArray ElfSection::read(const QString& path, const QByteArray& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        bad(path, file.errorString());
    }
    const quint64 size = quint64(file.size());
    // Guarantees that the whole header can be copied below, and turns away an empty file before it
    // is mapped.
    if (size < sizeof(Elf64_Ehdr)) {
        bad(path, QStringLiteral("not an ELF file"));
    }
    const uchar* data = file.map(0, qint64(size));
    if (!data) {
        bad(path, file.errorString());
    }

    Elf64_Ehdr header;
    std::memcpy(&header, data, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        bad(path, QStringLiteral("not an ELF file"));
    }
    const unsigned char nativeOrder =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? ELFDATA2LSB : ELFDATA2MSB;
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != nativeOrder) {
        bad(path, QStringLiteral("not a 64-bit ELF file of this machine"));
    }
    if (header.e_shoff == 0 || header.e_shentsize != sizeof(Elf64_Shdr)) {
        bad(path, QStringLiteral("no section table"));
    }

    // Does not check index: the caller must know that the entry lies within the file. The entry is
    // copied out because its offset in the file need not be aligned for the struct.
    auto section = [&](quint64 index) {
        Elf64_Shdr entry;
        std::memcpy(&entry, data + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof entry);
        return entry;
    };
    // Covers entry 0 alone, which may have to be read before the count is known.
    if (!within(header.e_shoff, sizeof(Elf64_Shdr), size)) {
        bad(path, QStringLiteral("the section table lies beyond the end of the file"));
    }
    // Large files keep the count and the name table's index in section 0.
    quint64 count = header.e_shnum;
    quint64 namesIndex = header.e_shstrndx;
    if (count == 0) {
        count = section(0).sh_size;
    }
    if (namesIndex == SHN_XINDEX) {
        namesIndex = section(0).sh_link;
    }
    // Dividing the space left avoids an overflow from multiplying a huge count. With the table at
    // offset 1000 of a 1640-byte file, 640 bytes remain, enough for 10 entries of 64 bytes. The
    // subtraction cannot wrap after the check above.
    if (count > (size - header.e_shoff) / sizeof(Elf64_Shdr)) {
        bad(path, QStringLiteral("the section table lies beyond the end of the file"));
    }
    // Also catches a count of 0, for which no index is valid.
    if (namesIndex >= count) {
        bad(path, QStringLiteral("no table of section names"));
    }
    const Elf64_Shdr names = section(namesIndex);
    if (names.sh_type != SHT_STRTAB || !within(names.sh_offset, names.sh_size, size)) {
        bad(path, QStringLiteral("the table of section names is damaged"));
    }
    const char* nameTable = reinterpret_cast<const char*>(data + names.sh_offset);

    for (quint64 index = 0; index < count; ++index) {
        const Elf64_Shdr entry = section(index);
        if (entry.sh_name >= names.sh_size) {
            continue;
        }
        const quint64 room = names.sh_size - entry.sh_name;
        const char* entryName = nameTable + entry.sh_name;
        // The search for the terminating zero stops at the end of the name table. A length equal
        // to room means there was none, and the entry is skipped.
        const size_t length = strnlen(entryName, room);
        if (length == room || QByteArray(entryName, qsizetype(length)) != name) {
            continue;
        }
        // A SHT_NOBITS section, such as .bss, has a size but occupies no bytes in the file, so its
        // offset leads to nothing of its own.
        if (entry.sh_type == SHT_NOBITS || !within(entry.sh_offset, entry.sh_size, size)) {
            bad(path, QStringLiteral("the section %1 has no contents in the file")
                          .arg(QString::fromLatin1(name)));
        }
        // Copies the bytes, since the mapping ends when file is destroyed on return.
        return QByteArray(reinterpret_cast<const char*>(data + entry.sh_offset),
                          qsizetype(entry.sh_size));
    }
    bad(path, QStringLiteral("it carries no section %1").arg(QString::fromLatin1(name)));
}

} // namespace folio::com
