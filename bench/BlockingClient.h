#pragma once
#include <cstdint>
#include <string>

// A plain blocking POSIX socket client of the adapter on 127.0.0.1, with no event loop and no
// transport: what an exchange costs at the least, the yardstick the benches hold the
// application's transport and poll loop against.
class KLBlockingClient
{
public:
    explicit KLBlockingClient(std::uint16_t port);
    ~KLBlockingClient();
    KLBlockingClient(const KLBlockingClient &) = delete;
    KLBlockingClient &operator=(const KLBlockingClient &) = delete;

    // Writes the command and reads up to the prompt; the answer, empty when the link failed.
    std::string exchange(const std::string &cmd);

private:
    int m_fd = -1;
};
