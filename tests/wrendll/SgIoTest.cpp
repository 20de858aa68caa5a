// The SG_IO requests built for each transport operation, and how everything
// SG_IO reports is turned into one outcome.
#include "tests/wrendll/ScriptedCamera.h"
#include "wrendll/DeviceCatalog.h"
#include "wrendll/Exchanges.h"
#include "wrendll/SgDevice.h"
#include "wrendll/SimulatorDevice.h"
#include "wrendll/include/WrenDLL.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pixmira::wren;
using namespace pixmira::wren::test;

namespace {

struct Expected {
    const char* operation;
    uint8_t opcode;
    int direction;
    unsigned cdbLength;
    unsigned dataLength;
};

} // namespace

// Runs the transport against a scripted device, then builds the SG_IO header from each logged
// request. Command layout and header are thus checked together without a real node.
TEST(WrenSgIo, RequestLayoutOfEveryOperation)
{
    auto script = std::make_shared<Script>();
    CameraRecord camera;
    camera.device = std::make_unique<ScriptedDevice>(script);
    DeviceTransport transport;

    // This single answer serves both QueryLength and Receive. It is 65 bytes long, which is where
    // the 65 in the Receive row below comes from.
    script->queue(codeAnswer(6));
    transport.Begin(camera);
    transport.SendAck(camera, 6);
    transport.SendCommand(camera, 1, kSetInteger, Bytes{2, 0, 0, 0});
    transport.SendDataPacket(camera, 14, kSetData, PacketPlace::First, 0, Bytes(32767));
    transport.SendDataPacket(camera, 14, kSetData, PacketPlace::Last, 1, Bytes(10));
    const uint32_t length = transport.QueryLength(camera);
    Block block;
    transport.Receive(camera, length, block);
    transport.End(camera);
    inquireProduct(*camera.device);

    // Rows are matched to the log by position, so they must follow the order of the calls above. A
    // first data packet adds 72 bytes to its data and the last one 70: 32767 bytes become 32839
    // and 10 become 80.
    const Expected expected[] = {
        {"Begin", 0xC0, SG_DXFER_TO_DEV, 12, 16},
        {"SendAck", 0xC1, SG_DXFER_TO_DEV, 12, 65},
        {"SendCommand", 0xC1, SG_DXFER_TO_DEV, 12, 76},
        {"SendDataPacket first", 0xC1, SG_DXFER_TO_DEV, 12, 32767 + 72},
        {"SendDataPacket last", 0xC1, SG_DXFER_TO_DEV, 12, 10 + 70},
        {"QueryLength", 0xC4, SG_DXFER_FROM_DEV, 12, 16},
        {"Receive", 0xC2, SG_DXFER_FROM_DEV, 12, 65},
        {"End", 0xC3, SG_DXFER_FROM_DEV, 12, 14},
        {"INQUIRY", 0x12, SG_DXFER_FROM_DEV, 6, 36},
    };
    // Fatal on a mismatch, because the loop indexes the log by the rows of the table. An operation
    // that sent an extra request would fail here.
    ASSERT_EQ(script->requests.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        const RecordedRequest& recorded = script->requests[i];
        ScsiRequest request;
        std::copy(recorded.cdb.begin(), recorded.cdb.end(), request.cdb.begin());
        request.cdbLength = static_cast<uint8_t>(recorded.cdb.size());
        request.direction = recorded.direction;
        // The log does not keep the caller's buffer address, so a buffer of the same length is
        // made to check that the header points at the request's data.
        std::vector<uint8_t> data(recorded.length);
        request.data = data.data();
        request.length = recorded.length;

        uint8_t sense[kSenseLength];
        const sg_io_hdr_t h = makeSgIoHeader(request, sense);
        SCOPED_TRACE(e.operation);
        EXPECT_EQ(h.interface_id, 'S');
        EXPECT_EQ(h.dxfer_direction, e.direction);
        EXPECT_EQ(h.cmd_len, e.cdbLength);
        EXPECT_EQ(h.cmdp[0], e.opcode);
        EXPECT_EQ(h.dxfer_len, e.dataLength);
        EXPECT_EQ(h.dxferp, data.data());
        EXPECT_EQ(h.mx_sb_len, 32);
        EXPECT_EQ(h.sbp, sense);
        // SG_IO counts its time-out in milliseconds, so this is 45 seconds.
        EXPECT_EQ(h.timeout, 45000u);
        // Zero means that dxferp is one flat buffer, not a list of segments.
        EXPECT_EQ(h.iovec_count, 0);
        EXPECT_EQ(h.flags, 0u);
        if (e.opcode == 0xC1 || e.opcode == 0xC2) {
            // Bytes 6 to 9 carry the length, high byte first: 32839 is 00 00 80 47. The first byte
            // is widened before the shift, as shifting an int by 24 could reach its sign bit.
            const uint32_t inCdb = (uint32_t(h.cmdp[6]) << 24) | (h.cmdp[7] << 16) | (h.cmdp[8] << 8) | h.cmdp[9];
            EXPECT_EQ(inCdb, e.dataLength) << "big-endian length in the command block";
        }
        // Every data phase fits the request buffers of the camera's driver.
        EXPECT_LE(h.dxfer_len, kLargeDataArea);
    }
}

TEST(WrenSgIo, OutcomeOfEveryStatus)
{
    struct Case {
        const char* what;
        int ioctlResult;
        int error;
        uint8_t status;
        uint16_t host;
        uint16_t driver;
        int resid;
        ScsiOutcome::Kind kind;
        uint32_t outError;
        uint32_t transferred;
    };
    using K = ScsiOutcome::Kind;
    // A failed ioctl is judged by its errno, otherwise the host and driver codes decide. With 100
    // bytes asked for, a residual of 30 leaves 70, while a residual of 500 must give 0; a plain
    // unsigned subtraction would wrap to 4294966896.
    const Case cases[] = {
        {"good", 0, 0, 0, 0, 0, 0, K::Done, 0, 100},
        {"short read", 0, 0, 0, 0, 0, 30, K::Done, 0, 70},
        {"residual larger than the transfer", 0, 0, 0, 0, 0, 500, K::Done, 0, 0},
        {"check condition is not examined", 0, 0, 0x02, 0, 0x08, 0, K::Done, 0, 100},
        {"device unplugged (ENODEV)", -1, ENODEV, 0, 0, 0, 0, K::DeviceGone, ENODEV, 0},
        {"node removed (ENXIO)", -1, ENXIO, 0, 0, 0, 0, K::DeviceGone, ENXIO, 0},
        {"not an SG node", -1, ENOTTY, 0, 0, 0, 0, K::SystemError, ENOTTY, 0},
        {"no permission", -1, EACCES, 0, 0, 0, 0, K::SystemError, EACCES, 0},
        {"host: no connect", 0, 0, 0, 0x01, 0, 0, K::DeviceGone, ENODEV, 0},
        {"host: bad target", 0, 0, 0, 0x04, 0, 0, K::DeviceGone, ENODEV, 0},
        {"host: time-out", 0, 0, 0, 0x03, 0, 0, K::SystemError, ETIMEDOUT, 0},
        {"host: error", 0, 0, 0, 0x07, 0, 0, K::SystemError, EIO, 0},
        {"driver: time-out", 0, 0, 0, 0, 0x06, 0, K::SystemError, ETIMEDOUT, 0},
    };
    for (const Case& c : cases) {
        sg_io_hdr_t h{};
        h.dxfer_len = 100;
        h.status = c.status;
        // The SG driver reports masked_status as the status shifted right by one, so 0x02 becomes
        // 1 here as well.
        h.masked_status = c.status >> 1;
        h.host_status = c.host;
        h.driver_status = c.driver;
        h.resid = c.resid;
        const ScsiOutcome outcome = classifySgResult(c.ioctlResult, c.error, h);
        EXPECT_EQ(outcome.kind, c.kind) << c.what;
        EXPECT_EQ(outcome.error, c.outError) << c.what;
        EXPECT_EQ(outcome.transferred, c.transferred) << c.what;
    }
}

// The type of the exception tells the two kinds of failure apart: uint32_t carries an errno value,
// int a library code. A handler does not convert between them, so throwing the wrong type fails
// the test even if the number is right.
TEST(WrenSgIo, SystemErrorsReachTheCallerAsUnsignedNumbers)
{
    // /dev/null opens but is no SCSI node: SG_IO fails with ENOTTY.
    int error = 0;
    CameraRecord camera;
    camera.device = openDevice(DeviceKind::Generic, "/dev/null", error);
    ASSERT_TRUE(camera.device) << error;
    DeviceTransport transport;
    try {
        transport.Begin(camera);
        FAIL() << "no error";
    } catch (uint32_t systemError) {
        EXPECT_EQ(systemError, static_cast<uint32_t>(ENOTTY));
    }
    // A node that has gone: the reopen fails and the camera counts as gone.
    EXPECT_FALSE(openDevice(DeviceKind::Generic, "/dev/wren-no-such-node", error));
    EXPECT_EQ(error, ENOENT);
    // Descriptor -1 gives the device no open node, so the request itself has to try the path.
    camera.device = std::make_unique<SgDevice>(DeviceKind::Generic, "/dev/wren-no-such-node", -1);
    try {
        transport.End(camera);
        FAIL() << "no error";
    } catch (int code) {
        EXPECT_EQ(code, WREN_ERR_NOT_CONNECTED);
    }
}

TEST(WrenSgIo, NodesAreListedFromSysInKernelOrder)
{
    const auto root = std::filesystem::path(::testing::TempDir()) / ("wren-sysfs-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    // Kernel order puts shorter names first: sda, sdb, sdaa. Plain text order would place sdaa
    // before sdb. The loop and nvme entries must be left out.
    for (const char* name : {"sdaa", "sdb", "sda", "loop0", "nvme0n1"})
        std::filesystem::create_directories(root / "sys/block" / name);
    // These sort by number; as text, sg10 would come before sg2.
    for (const char* name : {"sg10", "sg2", "sg0"})
        std::filesystem::create_directories(root / "sys/class/scsi_generic" / name);
    // The dev folder stays empty for now, which shows that listing depends on the sys tree alone.
    std::filesystem::create_directories(root / "dev");

    SystemDeviceCatalog catalog(root / "sys", root / "dev");
    const std::string dev = (root / "dev").string() + "/";
    EXPECT_EQ(catalog.diskNodes(), (std::vector<std::string>{dev + "sda", dev + "sdb", dev + "sdaa"}));
    EXPECT_EQ(catalog.genericNodes(), (std::vector<std::string>{dev + "sg0", dev + "sg2", dev + "sg10"}));

    ::setenv("WREN_SIMULATORS", "/tmp/a.sock::/tmp/b.sock", 1);
    const auto generic = catalog.candidates(false);
    // Three generic nodes and two simulators: the empty entry between the two colons is skipped.
    // The simulators follow the nodes, from index 3.
    ASSERT_EQ(generic.size(), 5u);
    EXPECT_EQ(generic[0].kind, DeviceKind::Generic);
    EXPECT_EQ(generic[3].kind, DeviceKind::Simulator);
    EXPECT_EQ(generic[3].path, "/tmp/a.sock");
    EXPECT_EQ(generic[4].path, "/tmp/b.sock");
    const auto disks = catalog.candidates(true);
    EXPECT_EQ(disks[0].kind, DeviceKind::Disk);
    EXPECT_EQ(disks[0].path, dev + "sda");
    ::unsetenv("WREN_SIMULATORS");

    // The first disk node exists in /sys but not in /dev: nothing to open.
    EXPECT_EQ(catalog.probeDriveAccess(), ENOENT);
    // A plain file cannot answer SG_IO, yet the probe returns 0 for it, so the result speaks of
    // opening the node and not of a working drive.
    std::ofstream(root / "dev/sda").put('x');
    EXPECT_EQ(catalog.probeDriveAccess(), 0);
    // A missing sys folder counts as having no disks and gives ENOENT instead of an exception.
    EXPECT_EQ(SystemDeviceCatalog(root / "none", root / "dev").probeDriveAccess(), ENOENT);
    std::filesystem::remove_all(root);
}

TEST(WrenSocketFrame, RequestAndAnswerHeaders)
{
    uint8_t data[5] = {1, 2, 3, 4, 5};
    const CommandBlock cdb = sendCommandBlock(5);
    const auto frame = simulatorRequestFrame(makeRequest(cdb, DataDirection::ToDevice, data, 5));
    // The 28 header bytes hold the magic at 0, the command length at 4, the direction at 5, the
    // data length at 8 and a 16-byte command area at 12. Data to the device follows.
    ASSERT_EQ(frame.size(), 28u + 5);
    EXPECT_EQ(std::string(frame.begin(), frame.begin() + 4), "WRQ1");
    EXPECT_EQ(frame[4], 12);
    EXPECT_EQ(frame[5], 1);
    EXPECT_EQ(getLe32(frame.data() + 8), 5u);
    EXPECT_TRUE(std::equal(cdb.begin(), cdb.end(), frame.begin() + 12));
    // A 12-byte command fills offsets 12 to 23; the last byte of the command area must be zero,
    // not leftover memory.
    EXPECT_EQ(frame[27], 0);
    EXPECT_TRUE(std::equal(data, data + 5, frame.begin() + 28));

    uint8_t room[16];
    const auto inquiry = inquiryCommandBlock();
    const ScsiRequest read = makeRequest(inquiry, DataDirection::FromDevice, room, 16);
    const auto readFrame = simulatorRequestFrame(read);
    EXPECT_EQ(readFrame.size(), 28u) << "no data travels with a read";
    EXPECT_EQ(readFrame[4], 6);
    EXPECT_EQ(readFrame[5], 2);
    EXPECT_EQ(getLe32(readFrame.data() + 8), 16u);

    // The bytes after the magic start as zero, so the header is valid until a step below spoils
    // one field.
    std::array<uint8_t, kSimAnswerHeaderSize> answer{'W', 'R', 'A', '1'};
    putLe32(answer.data() + 8, 16);
    EXPECT_EQ(simulatorAnswerDataLength(answer, read), 16);
    // One byte more than the 16 of the read's buffer; accepting it would let the answer run past
    // that buffer.
    putLe32(answer.data() + 8, 17);
    EXPECT_EQ(simulatorAnswerDataLength(answer, read), -1) << "more than asked for";
    // Set back to a valid length so that the sense length is the sole reason for the refusal. The
    // sense length is reset below in the same way before the magic is changed.
    putLe32(answer.data() + 8, 0);
    answer[5] = 33;
    EXPECT_EQ(simulatorAnswerDataLength(answer, read), -1) << "sense longer than 32";
    answer[5] = 0;
    answer[3] = '2';
    EXPECT_EQ(simulatorAnswerDataLength(answer, read), -1) << "bad magic";
}
