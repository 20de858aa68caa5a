/*
 * Turns each connection's byte stream into a sequence of SCSI exchanges with the camera. The loop
 * reads a fixed header, then any data for the camera, hands both to the connection's session and
 * writes one answer before it reads the next request. Connections run on threads of their own and
 * share the one camera object. Leaving the loop is how a connection ends: UnixServer shuts it down
 * once the handler returns.
 */
#include "wrendll/sim/SocketServer.h"

#include <algorithm>
#include <cstring>

namespace pixmira::wren::sim {

SocketServer::SocketServer(SimulatedCamera& camera, std::string path)
    : camera_(camera), server_(std::move(path), "simulator", [this](int fd) { serve(fd); })
{
}

void SocketServer::serve(int fd)
{
    const auto session = camera_.openSession();
    server_.log("connection opened");
    std::string reason = "closed by the host";
    Bytes dataOut;
    while (true) {
        uint8_t head[wire::kRequestHeader];
        if (!readFull(fd, head, sizeof head))
            break;
        const ByteSpan h(head, sizeof head);
        const std::size_t cdbLength = head[4];
        const uint8_t direction = head[5];
        const uint32_t length = readLe32(h, 8);
        // The lengths are checked before use, so a header can ask for a buffer of at most 1 MiB.
        // After a bad header the start of the next request is unknown, so the loop ends without an
        // answer.
        if (std::memcmp(head, wire::kRequestMagic, 4) != 0 || cdbLength < wire::kMinCdb || cdbLength > wire::kMaxCdb ||
            direction > 2 || length > wire::kMaxData || (direction == 0 && length != 0)) {
            reason = "malformed request";
            break;
        }
        dataOut.resize(direction == 1 ? length : 0);
        if (!dataOut.empty() && !readFull(fd, dataOut.data(), dataOut.size()))
            break;
        ScsiRequest request;
        request.cdb = h.subspan(12, cdbLength);
        request.direction = static_cast<DataDirection>(direction);
        request.dataOut = dataOut;
        request.dataInLength = direction == 2 ? length : 0;
        const ScsiReply reply = session->handle(request);
        if (reply.link == ScsiReply::Link::DropSilently) {
            reason = "dropped by fault injection";
            break;
        }
        // A reply longer than the host asked for is cut; a shorter one goes out with its own
        // length, so 36 bytes for a request of 512 are announced as 36.
        const std::size_t dataLength =
            direction == 2 ? std::min<std::size_t>(reply.data.size(), length) : std::size_t(0);
        Bytes answer(wire::kAnswerHeader + dataLength, 0);
        std::memcpy(answer.data(), wire::kAnswerMagic, 4);
        answer[4] = reply.status;
        const std::size_t senseLength = std::min(reply.sense.size(), wire::kMaxSense);
        answer[5] = static_cast<uint8_t>(senseLength);
        putLe32(&answer[8], static_cast<uint32_t>(dataLength));
        std::copy_n(reply.sense.begin(), senseLength, answer.begin() + 12);
        std::copy_n(reply.data.begin(), dataLength, answer.begin() + wire::kAnswerHeader);
        if (reply.link == ScsiReply::Link::CutAnswer) {
            // The header still announces the full length: with cutAfter 10 and 100 bytes of data,
            // 54 bytes leave and the host waits for 90 more until the connection closes.
            writeFull(fd, answer.data(), wire::kAnswerHeader + std::min(reply.cutAfter, dataLength));
            reason = "cut in mid-transfer by fault injection";
            break;
        }
        if (!writeFull(fd, answer.data(), answer.size()))
            break;
    }
    server_.log("connection " + reason);
}

} // namespace pixmira::wren::sim
