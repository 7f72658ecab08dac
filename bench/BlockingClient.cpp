/*
 * Opens one loopback TCP connection in the constructor and closes it in the destructor. exchange
 * writes a command ended by a carriage return, then reads until a '>' prompt appears.
 */
#include "BlockingClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

KLBlockingClient::KLBlockingClient(std::uint16_t port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Disabling Nagle's algorithm sends each short command at once instead of holding it back.
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        std::perror("connect");
}

KLBlockingClient::~KLBlockingClient()
{
    ::close(m_fd);
}

std::string KLBlockingClient::exchange(const std::string &cmd)
{
    const std::string wire = cmd + "\r";
    if (::write(m_fd, wire.data(), wire.size()) < 0)
        return {};
    std::string answer;
    char buf[2048];
    // A closed or failed socket (read returns 0 or less) ends the loop early, so the answer may be
    // partial or empty.
    while (answer.find('>') == std::string::npos) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0)
            break;
        answer.append(buf, size_t(n));
    }
    return answer;
}
