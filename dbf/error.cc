/*
 * Turns an errno value into a Spanish phrase without capital or full stop, to be joined to a
 * longer message, and falls back to the code's symbolic name.
 */
#include "dbf/error.h"

#include <cerrno>
#include <cstring>

namespace dbf {

std::string systemReason(int err) {
    switch (err) {
    case ENOSPC: return "no queda espacio en el disco";
    case EDQUOT: return "se agotó la cuota de disco";
    case EACCES:
    case EPERM: return "no hay permiso para usarlo";
    case EROFS: return "el disco es de solo lectura";
    case ENOENT: return "el archivo o la carpeta no existe";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case EISDIR: return "ya existe una carpeta con ese nombre";
    case EEXIST: return "ya existe un archivo con ese nombre";
    case EFBIG: return "el archivo es demasiado grande";
    case EIO: return "error de entrada/salida del disco";
    case ENAMETOOLONG: return "el nombre es demasiado largo";
    case EMFILE:
    case ENFILE: return "hay demasiados archivos abiertos";
    case EBUSY:
    case ETXTBSY: return "el archivo está en uso";
    // The lock attempt on a replacement note fails with this code when another process holds it.
    case EAGAIN: return "el archivo está bloqueado por otro programa";
    // An open with O_NOFOLLOW gives this when the last part of the path is a symbolic link.
    case ELOOP: return "la ruta es un enlace simbólico";
    case EXDEV: return "los archivos están en discos distintos";
    case ENOMEM: return "no hay memoria suficiente";
    case ENOTEMPTY: return "la carpeta no está vacía";
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case ENOTCONN: return "la carpeta de red no responde";
    default: break;
    }
    // An unusual error keeps its system name (not its English text) for whoever looks into it.
    const char* name = ::strerrorname_np(err);
    // strerrorname_np returns null for a number it does not know; the number itself is then shown.
    return "error del sistema " + std::string(name ? name : std::to_string(err));
}

}  // namespace dbf
