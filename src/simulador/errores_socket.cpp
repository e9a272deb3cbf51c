#include "simulador/errores_socket.h"

#include <cerrno>

int codigo_winsock(int e) {
  switch (e) {
    case EINTR:
      return 10004;  // WSAEINTR
    case EBADF:
      return 10009;  // WSAEBADF
    case EACCES:
      return 10013;  // WSAEACCES
    case EFAULT:
      return 10014;  // WSAEFAULT
    case EINVAL:
      return 10022;  // WSAEINVAL
    case EMFILE:
      return 10024;  // WSAEMFILE
    case EAGAIN:
      return 10035;  // WSAEWOULDBLOCK
    case EINPROGRESS:
      return 10036;  // WSAEINPROGRESS
    case ENOTSOCK:
      return 10038;  // WSAENOTSOCK
    case EMSGSIZE:
      return 10040;  // WSAEMSGSIZE
    case EADDRINUSE:
      return 10048;  // WSAEADDRINUSE
    case EADDRNOTAVAIL:
      return 10049;  // WSAEADDRNOTAVAIL
    case ENETDOWN:
      return 10050;  // WSAENETDOWN
    case ENETUNREACH:
      return 10051;  // WSAENETUNREACH
    case ENETRESET:
      return 10052;  // WSAENETRESET
    case ECONNABORTED:
      return 10053;  // WSAECONNABORTED
    case ECONNRESET:
      return 10054;  // WSAECONNRESET
    case ENOBUFS:
      return 10055;  // WSAENOBUFS
    case ENOMEM:
      return 10055;
    case ENOTCONN:
      return 10057;  // WSAENOTCONN
    case EPIPE:
      return 10058;  // WSAESHUTDOWN: sending after the connection ended
    case ETIMEDOUT:
      return 10060;  // WSAETIMEDOUT
    case ECONNREFUSED:
      return 10061;  // WSAECONNREFUSED
    case EHOSTDOWN:
      return 10064;  // WSAEHOSTDOWN
    case EHOSTUNREACH:
      return 10065;  // WSAEHOSTUNREACH
    default:
      return 10000 + e;
  }
}
