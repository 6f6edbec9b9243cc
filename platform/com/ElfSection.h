#pragma once

#include <QByteArray>
#include <QString>

namespace folio::com {

// Reads a section of an ELF program file by name: the place where a program
// carries data of its own, such as its type library, next to its code.
// Only 64-bit files of this machine's byte order are read.
class ElfSection {
public:
    // The bytes of the section named name of the file at path. Throws
    // folio::Error when the file cannot be read, is not such an ELF file, is
    // cut short, or has no section of that name with contents.
    static QByteArray read(const QString& path, const QByteArray& name);
};

} // namespace folio::com
