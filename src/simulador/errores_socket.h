// The socket error numbers that users of the simulator know: a socket error is
// shown as its Winsock number ("Error de socket: 10054" for a connection reset
// by the peer), whatever number the platform gives it.
//
// Pure code: no Qt.
#pragma once

// The Winsock number of a POSIX errno value met by the server's sockets
// (ECONNRESET gives 10054, WSAECONNRESET; EPIPE, a send after the connection
// ended, 10058, WSAESHUTDOWN). An errno not in the table gives 10000 + its
// value.
int codigo_winsock(int error_posix);
