#pragma once

// The interfaces, identities and dispatch bindings of the type library
// ServerFolio. The library itself (ServerFolio.tlb.json) travels inside the
// program file, embedded by ServerFolioTypeLibrary.cpp, and is read back
// from there when the program starts.

#include "platform/com/ComServer.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"
#include "platform/provider/AppServer.h"

#include <QUuid>

namespace folio::server {

// The type library.
inline constexpr QUuid LIBID_ServerFolio{0xD9FD1FD9, 0x662D, 0x4D44, 0xB2, 0xA1, 0x69,
                                         0x29,       0x04,   0x3E,   0xC2, 0x1E};
inline constexpr quint16 ServerFolioMajorVersion = 1;
inline constexpr quint16 ServerFolioMinorVersion = 0;

// The interfaces and classes, in the order of the library.
inline constexpr QUuid IID_IRDMPrincipal{0xC4A32DC1, 0x06E1, 0x4A4E, 0x8E, 0x4D, 0x7D,
                                         0x3E,       0xC7,   0x10,   0xB6, 0xE8};
inline constexpr QUuid CLASS_RDMPrincipal{0xA8C0BD99, 0xD424, 0x44CB, 0xB8, 0x1C, 0x6D,
                                          0xBF,       0xCF,   0xA7,   0x01, 0xD0};
inline constexpr QUuid IID_IRDMEmprestimo{0x73894542, 0x530D, 0x435E, 0xBA, 0x0E, 0xCC,
                                          0xF9,       0x0F,   0x55,   0xC4, 0x55};
inline constexpr QUuid CLASS_RDMEmprestimo{0x7016C1FF, 0x8417, 0x47BB, 0x83, 0xDD, 0x5D,
                                           0x1D,       0xD4,   0x40,   0xA8, 0xFB};
// IAppServer of the imported DataSnap library, from which both interfaces derive.
inline constexpr QUuid IID_IAppServer{0x1AEFCC20, 0x7A24, 0x11D2, 0x98, 0xB0, 0xC6,
                                      0x9B,       0xEB,   0x4B,   0x5B, 0x6D};

// The dispatch IDs of the members of IRDMPrincipal.
inline constexpr qint32 DispidRDMEmprestimo = 301;
inline constexpr qint32 DispidEntrar = 302;
inline constexpr qint32 DispidExigeEntrada = 303;

class IRDMEmprestimo;

// Dispatch interface for RDMPrincipal Object: dual, derived from IAppServer.
class IRDMPrincipal : public virtual provider::IAppServer, public virtual com::IUnknown {
public:
    // The read-only property RDMEmprestimo (dispatch ID 301): a new loan
    // module on every read. Its virtual-table form gives the failure as the
    // result, with the error's message, and never throws; Value stays empty
    // then.
    virtual com::HResult Get_RDMEmprestimo(com::ComPtr<IRDMEmprestimo>& Value) = 0;
    // The method Entrar (dispatch ID 302): logs the link in as the Firebird
    // user Usuario with Senha and answers the role it works with; empty
    // where the link needs no login (the embedded engine). Throws
    // folio::Error with the reason when it is refused.
    virtual QString Entrar(const QString& Usuario, const QString& Senha) = 0;
    // The read-only property ExigeEntrada (dispatch ID 303): whether the
    // link serves nothing until it has logged in.
    virtual bool ExigeEntrada() = 0;
};

// Dispatch interface for RDMEmprestimo Object: dual, derived from IAppServer,
// with no members of its own.
class IRDMEmprestimo : public virtual provider::IAppServer, public virtual com::IUnknown {};

// Binds both interfaces for dispatch calls in server: the IAppServer
// operations by their dispatch IDs and, on IRDMPrincipal, the property
// RDMEmprestimo, whose loan module goes out as a new object of the caller's
// link.
void registerServerFolioInterfaces(com::ComServer& server);

} // namespace folio::server
