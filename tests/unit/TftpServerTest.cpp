// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "core/upgrade/TftpServer.h"
#include "support/TempDir.h"

namespace parvolink {
namespace {

using testing::TempDir;
using namespace std::string_literals;

// Copies every char of s, embedded NULs included, so request strings built with the s suffix keep
// their zero bytes.
std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Lays out a read request as opcode bytes 0 and 1, the name, NUL, the mode, NUL, then `after`
// appended raw; tests pass options there or leave it empty.
std::vector<std::uint8_t> Rrq(const std::string& name, const std::string& mode = "octet",
                              const std::string& after = "") {
    return Bytes("\0\1"s + name + '\0' + mode + '\0' + after);
}

// Puts opcode 4 before the block number in big-endian order, so Ack(258) is {0, 4, 1, 2}; each
// cast keeps only the low byte.
std::vector<std::uint8_t> Ack(int block) {
    return {0, 4, static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)};
}

// Hosts differ only in the last address byte and all use port 2000, so whole peers can be compared
// against a sent datagram's destination.
TftpPeer Host(int n) {
    return {{198, 51, 100, static_cast<std::uint8_t>(n)}, 2000};
}

// Reads bytes 2 and 3 as a big-endian block number; casting each char through uint8_t first keeps
// a byte of 128 or more from sign-extending into the result.
int BlockOf(const TftpDatagram& d) {
    return (static_cast<std::uint8_t>(d.bytes[2]) << 8) | static_cast<std::uint8_t>(d.bytes[3]);
}

class TftpServerTest : public ::testing::Test {
protected:
    // Writes content to fw.bin and points `firmware` at its full path and the name "fw.bin"; the
    // server asks for `firmware` on each request, so a later change to it only affects requests
    // made after the change.
    void Serve(const std::string& content) {
        file = content;
        firmware = {(dir.path() / "fw.bin").string(), "fw.bin"};
        dir.Write("fw.bin", content);
    }
    // Runs n ticks and merges their sends in order, ORing endProgress; message and ended from
    // those ticks are dropped.
    TftpActions Ticks(int n) {
        TftpActions all;
        for (int i = 0; i < n; ++i) {
            TftpActions a = server.OnTick();
            all.sends.insert(all.sends.end(), a.sends.begin(), a.sends.end());
            all.endProgress = all.endProgress || a.endProgress;
        }
        return all;
    }

    TempDir dir;
    ServedFirmware firmware;
    // Declared after dir and firmware, so the server is built after them and destroyed before
    // them, and the captured `this` never outlives what it reads.
    TftpServer server{[this] { return firmware; }};
    std::string file;
};

enum class Delivery { Clean, DuplicatedAcks, LostBlock };

// One table, three delivery conditions: a whole transfer reassembles the file exactly.
TEST_F(TftpServerTest, TransfersWholeFilesUnderEveryDeliveryCondition) {
    // 0 gives one empty block, 1000 one full block and a 488-byte one, 1024 two full blocks and an
    // empty third, 1537 three full and one of a single byte; the block count is size / 512 + 1 in
    // each case.
    for (const std::size_t size : {0u, 1000u, 1024u, 1537u}) {
        for (const Delivery delivery :
             {Delivery::Clean, Delivery::DuplicatedAcks, Delivery::LostBlock}) {
            SCOPED_TRACE("size " + std::to_string(size) + " delivery " +
                         std::to_string(static_cast<int>(delivery)));
            std::string content(size, '\0');
            for (std::size_t i = 0; i < size; ++i) {
                // Values wrap modulo 256, so neighbouring blocks hold different bytes and a
                // shifted or reordered block shows in the comparison at the end.
                content[i] = static_cast<char>(i * 31 + 7);
            }
            Serve(content);
            TftpActions a = server.OnDatagram(Rrq("fw.bin"), Host(5));
            EXPECT_TRUE(server.TakeTransferStarted());
            // Expected to count only full blocks: 1537 gives 3 although four blocks go out, and 0
            // gives 0.
            EXPECT_EQ(server.blockCount(), static_cast<int>(size / 512));
            std::string received;
            int blocks = 0;
            // Starts true for the other two conditions so that the loss branch runs only under
            // LostBlock, and there only once; with size 0 there is no block 2, so nothing is lost.
            bool lostOnce = delivery != Delivery::LostBlock;
            while (true) {
                ASSERT_EQ(a.sends.size(), 1u);
                const TftpDatagram& data = a.sends[0];
                ASSERT_EQ(data.to, Host(5));
                ASSERT_EQ(data.bytes.substr(0, 2), "\0\3"s);
                ASSERT_EQ(BlockOf(data), blocks + 1);
                // blocks == 1 means block 2 is in hand; it is not acknowledged, and `continue`
                // checks that the resend is block 2 again.
                if (!lostOnce && blocks == 1) {
                    lostOnce = true;  // block 2 never arrives: 30 ticks later it comes again
                    EXPECT_TRUE(Ticks(29).sends.empty());
                    a = Ticks(1);
                    continue;
                }
                ++blocks;
                received += data.bytes.substr(4);
                // 516 is the 4-byte header plus 512 data bytes; anything shorter, an empty 4-byte
                // block included, ends the transfer.
                const bool last = data.bytes.size() < 516;
                a = server.OnDatagram(Ack(blocks), Host(5));
                if (delivery == Delivery::DuplicatedAcks) {
                    // A repeated acknowledgement must send nothing, or each duplicate would put a
                    // second copy of the following block on the wire.
                    const TftpActions again = server.OnDatagram(Ack(blocks), Host(5));
                    EXPECT_TRUE(again.sends.empty());
                    EXPECT_FALSE(again.message);
                }
                if (last) {
                    EXPECT_EQ(a.message, tftp::kUpgradeOk);
                    EXPECT_TRUE(a.endProgress);
                    break;
                }
                // After acknowledging block k, progress is k + 1, the number of the block now in
                // flight.
                EXPECT_EQ(server.progress(), blocks + 1);
            }
            EXPECT_EQ(received, content);
            EXPECT_EQ(blocks, static_cast<int>(size / 512) + 1);
            EXPECT_EQ(server.connectionCount(), 0u);
        }
    }
}

// The request comes from port 2000 but each refusal goes to port 3456 of the same address.
TEST_F(TftpServerTest, RefusalsGoToTheManagementPort) {
    Serve("x");
    struct Case {
        std::vector<std::uint8_t> request;
        char code;
    };
    // Codes show the order of checks: a name differing only in case gives 1, a mode other than
    // lowercase "octet" or a missing terminator gives 4, and "other.bin" with mode "mail" gives 1,
    // so the name is judged before the mode.
    const Case cases[] = {{Rrq("FW.bin"), 1},
                          {Rrq("fw.bin", "netascii"), 4},
                          {Rrq("fw.bin", "OCTET"), 4},
                          {Bytes("\0\1fw.bin"s), 4},  // no NUL and no mode at all
                          {Rrq("other.bin", "mail"), 1}};
    for (const Case& c : cases) {
        const TftpActions a = server.OnDatagram(c.request, Host(9));
        ASSERT_EQ(a.sends.size(), 1u);
        EXPECT_EQ(a.sends[0].to, (TftpPeer{Host(9).address, 3456}));
        EXPECT_EQ(a.sends[0].bytes, "\0\6\0"s + c.code + '\0');
        EXPECT_EQ(server.connectionCount(), 0u);
    }
    EXPECT_FALSE(server.TakeTransferStarted());
}

TEST_F(TftpServerTest, NoFileChosenMatchesAnEmptyNameThenCannotOpen) {
    // Serve was never called, so `firmware` is default-constructed; the request gets only
    // kCannotOpenFile as a message, with no datagram to the host.
    const TftpActions a = server.OnDatagram(Rrq(""), Host(3));
    EXPECT_EQ(a.message, tftp::kCannotOpenFile);
    EXPECT_TRUE(a.sends.empty());
    EXPECT_EQ(server.connectionCount(), 0u);
    EXPECT_FALSE(server.TakeTransferStarted());  // no progress window without a transfer
}

TEST_F(TftpServerTest, OptionsAreIgnoredAndASecondRequestRestarts) {
    Serve(std::string(2000, 'a'));
    // The blksize option after the mode is appended raw; the first block still holds 512 data
    // bytes.
    TftpActions a = server.OnDatagram(Rrq("fw.bin", "octet",
                                          "blksize\0"
                                          "1428\0"s),
                                      Host(4));
    ASSERT_EQ(a.sends.size(), 1u);
    EXPECT_EQ(a.sends[0].bytes.size(), 516u);
    static_cast<void>(server.OnDatagram(Ack(1), Host(4)));
    // Same address on a new port: the transfer restarts at block 1 towards port 4444 and replaces
    // the old one, so the count stays 1.
    a = server.OnDatagram(Rrq("fw.bin"), {Host(4).address, 4444});
    ASSERT_EQ(a.sends.size(), 1u);
    EXPECT_EQ(BlockOf(a.sends[0]), 1);
    EXPECT_EQ(a.sends[0].to.port, 4444);
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(TftpServerTest, ElevenHostsTooManyAndSilentHostsAreDropped) {
    // 5000 bytes are nine full blocks and one of 392, enough that no host finishes within the 160
    // ticks.
    Serve(std::string(5000, 'b'));
    for (int h = 1; h <= 10; ++h) {
        static_cast<void>(server.OnDatagram(Rrq("fw.bin"), Host(h)));
    }
    // Ten transfers are the limit here; the eleventh host gets a message and an ended entry but no
    // datagram.
    const TftpActions eleventh = server.OnDatagram(Rrq("fw.bin"), Host(11));
    EXPECT_EQ(eleventh.message, tftp::kTooManyConnections);
    EXPECT_EQ(eleventh.ended, (std::vector<TftpTransferEnd>{
                                  {Host(11).address, TftpTransferEnd::Kind::TooManyConnections}}));
    EXPECT_TRUE(eleventh.sends.empty());
    EXPECT_EQ(server.connectionCount(), 10u);
    // Hosts 2 to 10 keep acknowledging; host 1 falls silent.
    int sendsToSilent = 1;  // the first send
    int host2Block = 1;
    bool dropped = false;
    for (int tick = 1; tick <= 160 && !dropped; ++tick) {
        const TftpActions a = server.OnTick();
        for (const TftpDatagram& d : a.sends) {
            sendsToSilent += d.to == Host(1) ? 1 : 0;
            if (d.to != Host(1)) {
                // Each resend to another host is acknowledged at once, but the block the server
                // sends back is not, so those hosts move on by one block per 30 ticks; host 2
                // reaches block 6 at tick 150.
                for (const TftpDatagram& n : server.OnDatagram(Ack(BlockOf(d)), d.to).sends) {
                    host2Block = n.to == Host(2) ? BlockOf(n) : host2Block;
                }
            }
        }
        if (a.endProgress) {
            dropped = true;
            // 150 ticks since host 1's only send, which the test takes as 15 s.
            EXPECT_EQ(tick, 150);  // 15 s after the last progress
            EXPECT_EQ(a.ended, (std::vector<TftpTransferEnd>{
                                   {Host(1).address, TftpTransferEnd::Kind::Abandoned}}));
            EXPECT_FALSE(server.ProgressOf(Host(1).address));
        }
    }
    EXPECT_TRUE(dropped);
    EXPECT_EQ(sendsToSilent, 5);
    EXPECT_EQ(server.connectionCount(), 9u);
    EXPECT_GT(host2Block, 4);  // the others went on meanwhile
    // Host 2 was kept alive by the loop and still answers its latest acknowledgement with the next
    // block.
    const TftpActions next = server.OnDatagram(Ack(host2Block), Host(2));
    ASSERT_EQ(next.sends.size(), 1u);
    EXPECT_EQ(BlockOf(next.sends[0]), host2Block + 1);
}

TEST_F(TftpServerTest, OneTransferEndingLeavesTheOtherAndTheFileOpen) {
    // 600 bytes make one 512-byte block and one of 88.
    Serve(std::string(600, 'c'));
    static_cast<void>(server.OnDatagram(Rrq("fw.bin"), Host(1)));
    static_cast<void>(server.OnDatagram(Rrq("fw.bin"), Host(2)));
    static_cast<void>(server.OnDatagram(Ack(1), Host(1)));
    // Each host's own progress: 600 bytes take two blocks.
    EXPECT_EQ(server.ProgressOf(Host(1).address)->block, 2);
    EXPECT_EQ(server.ProgressOf(Host(1).address)->blockCount, 2);
    EXPECT_EQ(server.ProgressOf(Host(2).address)->block, 1);
    const TftpActions done = server.OnDatagram(Ack(2), Host(1));
    EXPECT_EQ(done.message, tftp::kUpgradeOk);
    EXPECT_EQ(done.ended,
              (std::vector<TftpTransferEnd>{{Host(1).address, TftpTransferEnd::Kind::Completed}}));
    // Host 1 completing must not close the file host 2 is still reading; its second block carries
    // the last 88 bytes.
    const TftpActions a = server.OnDatagram(Ack(1), Host(2));
    ASSERT_EQ(a.sends.size(), 1u);
    EXPECT_EQ(a.sends[0].bytes, "\0\3\0\2"s + std::string(88, 'c'));
}

TEST_F(TftpServerTest, StrayPacketsChangeNothing) {
    Serve("abc");
    static_cast<void>(server.OnDatagram(Rrq("fw.bin"), Host(1)));
    // In turn: an acknowledgement, an empty datagram, a single byte, a write request, a data
    // block, an error, a truncated acknowledgement and 257 zero bytes.
    const std::vector<std::vector<std::uint8_t>> stray = {
        Ack(1),       {},           {0},       {0, 2, 'x', 0},
        {0, 3, 0, 1}, {0, 5, 0, 0}, {0, 4, 0}, std::vector<std::uint8_t>(257, 0),
    };
    for (const auto& datagram : stray) {
        const TftpActions a = server.OnDatagram(datagram, Host(7));  // host 7 has no transfer
        EXPECT_TRUE(a.sends.empty());
        EXPECT_FALSE(a.message);
    }
    // Host 1 has block 1 in flight; acknowledging block 2 neither advances nor resends.
    EXPECT_TRUE(server.OnDatagram(Ack(2), Host(1)).sends.empty());  // not the block in flight
    EXPECT_EQ(server.connectionCount(), 1u);
}

// Another file is chosen while a slow card still fetches the first: each card gets only the
// bytes of the file whose name it asked for, with that file's own progress range.
TEST_F(TftpServerTest, EachTransferKeepsTheFileItAskedFor) {
    // 1500 bytes give blocks of 512, 512 and 476 and a blockCount of 2; 700 bytes give 512 and 188
    // and a blockCount of 1.
    const std::string first(1500, 'a');
    const std::string second(700, 'b');
    Serve(first);
    TftpActions a = server.OnDatagram(Rrq("fw.bin"), Host(5));
    ASSERT_EQ(a.sends.size(), 1u);
    EXPECT_EQ(a.sends[0].bytes.substr(4), first.substr(0, 512));
    EXPECT_EQ(server.blockCount(), 2);

    // Changing `firmware` leaves host 5's transfer on the first file; only requests made
    // afterwards see new.bin.
    firmware = {(dir.path() / "new.bin").string(), "new.bin"};
    dir.Write("new.bin", second);
    a = server.OnDatagram(Rrq("new.bin"), Host(6));
    ASSERT_EQ(a.sends.size(), 1u);
    EXPECT_EQ(a.sends[0].bytes.substr(4), second.substr(0, 512));
    // blockCount follows the file of the most recently started transfer.
    EXPECT_EQ(server.blockCount(), 1);
    // The old name is no longer served to anyone new.
    a = server.OnDatagram(Rrq("fw.bin"), Host(7));
    ASSERT_EQ(a.sends.size(), 1u);
    EXPECT_EQ(a.sends[0].to.port, tftp::kRefusalPort);

    // The first card goes on with the first file to its end, the second with the second.
    a = server.OnDatagram(Ack(1), Host(5));
    EXPECT_EQ(a.sends.at(0).bytes.substr(4), first.substr(512, 512));
    a = server.OnDatagram(Ack(1), Host(6));
    EXPECT_EQ(a.sends.at(0).bytes.substr(4), second.substr(512));
    a = server.OnDatagram(Ack(2), Host(5));
    EXPECT_EQ(a.sends.at(0).bytes.substr(4), first.substr(1024));
    // Retransmission reads the right file too.
    a = Ticks(tftp::kRetransmitTicks);
    ASSERT_EQ(a.sends.size(), 2u);
    EXPECT_EQ(a.sends[0].bytes.substr(4), first.substr(1024));
    EXPECT_EQ(a.sends[1].bytes.substr(4), second.substr(512));
}

// The progress window may open after blocks went: it starts from where the transfer is.
TEST_F(TftpServerTest, ProgressFollowsTheBlocksAcknowledged) {
    Serve(std::string(5000, 'x'));
    static_cast<void>(server.OnDatagram(Rrq("fw.bin"), Host(5)));
    // Right after the request progress is 0; each acknowledgement of block k then makes it k + 1.
    EXPECT_EQ(server.progress(), 0);
    for (int block = 1; block <= 4; ++block) {
        static_cast<void>(server.OnDatagram(Ack(block), Host(5)));
        EXPECT_EQ(server.progress(), block + 1);
    }
    EXPECT_EQ(server.progress(), 5);
}

// The file is read whole when a card first asks; once it changes on disk (cut, written to,
// replaced, removed) no further block leaves: the card is told with a TFTP error, and the
// transfer ends as changed, never as complete.
TEST_F(TftpServerTest, AFileChangedWhileServedStopsItsTransfers) {
    const std::string content(1500, 'a');
    // Cut to 600 bytes; overwrite the first bytes in place without changing the length; replace by
    // rename with identical content; delete.
    const std::function<void(const std::filesystem::path&)> changes[] = {
        [](const auto& path) { std::filesystem::resize_file(path, 600); },
        [](const auto& path) { std::ofstream(path, std::ios::in | std::ios::out) << "evil"; },
        [&](const auto& path) {
            const auto other = path.parent_path() / "other.bin";
            std::ofstream(other) << content;
            std::filesystem::rename(other, path);
        },
        [](const auto& path) { std::filesystem::remove(path); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        // Each pass writes a fresh fw.bin and starts two transfers from it before the change.
        Serve(content);
        ASSERT_EQ(server.OnDatagram(Rrq("fw.bin"), Host(5)).sends.size(), 1u);
        ASSERT_EQ(server.OnDatagram(Rrq("fw.bin"), Host(6)).sends.size(), 1u);
        changes[i](dir.path() / "fw.bin");
        // Host 5's next block would be read after the change, so it gets an error datagram
        // instead, and the transfer ends as FileChanged.
        TftpActions a = server.OnDatagram(Ack(1), Host(5));
        ASSERT_EQ(a.sends.size(), 1u);
        EXPECT_EQ(a.sends[0].to, Host(5));
        EXPECT_EQ(a.sends[0].bytes, "\0\5\0\0the file changed while it was served\0"s);
        EXPECT_EQ(
            a.ended,
            (std::vector<TftpTransferEnd>{{Host(5).address, TftpTransferEnd::Kind::FileChanged}}));
        EXPECT_EQ(a.message, tftp::FileChanged(Host(5).address));
        // The other card is stopped at its retransmission; no data block goes out.
        a = Ticks(tftp::kRetransmitTicks);
        ASSERT_EQ(a.sends.size(), 1u);
        EXPECT_EQ(a.sends[0].bytes.substr(0, 2), "\0\5"s);
        EXPECT_EQ(server.connectionCount(), 0u);
    }
}

// A host that pins the bytes it checked (an upgrade of many cards) has every later card
// refused once the file changed, rather than served a file nobody checked.
TEST(TftpServerReads, APinnedFileChangedIsRefusedToLaterCards) {
    TempDir dir;
    const auto path = dir.Write("fw.bin", std::string(700, 'p'));
    // The image is loaded once here and every reader the server asks for serves these bytes,
    // whatever the file on disk holds later.
    const auto image = FirmwareImage::Load(path, 1 << 20);
    ASSERT_TRUE(image);
    TftpServer server(
        [&] {
            return ServedFirmware{path.string(), "fw.bin"};
        },
        [&](const std::filesystem::path&) { return ReaderOf(image); });
    TftpActions a = server.OnDatagram(Rrq("fw.bin"), Host(1));
    ASSERT_EQ(a.sends.size(), 1u);
    a = server.OnDatagram(Ack(1), Host(1));
    // 700 bytes leave 188 for the second block.
    EXPECT_EQ(a.sends.at(0).bytes.substr(4), std::string(188, 'p'));
    EXPECT_EQ(server.OnDatagram(Ack(2), Host(1)).ended.at(0).kind,
              TftpTransferEnd::Kind::Completed);
    dir.Write("fw.bin", std::string(700, 'q'));
    // The file on disk no longer matches the loaded image, so the next request is refused with an
    // error and ends as FileChanged.
    a = server.OnDatagram(Rrq("fw.bin"), Host(2));
    ASSERT_EQ(a.sends.size(), 1u);
    EXPECT_EQ(a.sends[0].bytes.substr(0, 2), "\0\5"s);
    EXPECT_EQ(a.ended.at(0).kind, TftpTransferEnd::Kind::FileChanged);
}

// A file whose reads fail once broken is set, as a disk or a network file system may.
class FailingReader : public FirmwareReader {
public:
    // Holds a reference to the test's flag, so the flag must outlive the reader; setting it later
    // breaks reads already under way.
    FailingReader(std::string bytes, const bool& broken)
        : bytes_(std::move(bytes)), broken_(broken) {}
    std::uint64_t size() const override { return bytes_.size(); }
    // Once broken, every read gives nullopt; otherwise it copies as much as fits, so a read at
    // offset equal to size() gives 0.
    std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
        if (broken_) {
            return std::nullopt;
        }
        const std::size_t got = std::min<std::size_t>(buffer.size(), bytes_.size() - offset);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), got, buffer.begin());
        return got;
    }

private:
    std::string bytes_;
    const bool& broken_;
};

// A read that fails half way stops the transfer: the card is never sent a short block that
// would end it, as if a cut image were the whole firmware. Found on an acknowledgement and on
// a retransmission alike.
TEST(TftpServerReads, AReadFailingMidTransferStopsIt) {
    // The same break is met once while answering an acknowledgement and once while retransmitting.
    for (const bool onRetransmission : {false, true}) {
        SCOPED_TRACE(onRetransmission);
        bool broken = false;
        TftpServer server(
            [] {
                return ServedFirmware{"/firmware/fw.bin", "fw.bin"};
            },
            [&](const std::filesystem::path&) {
                // 2048 bytes are four full blocks and an empty fifth; every reader made shares the
                // same flag.
                return std::make_unique<FailingReader>(std::string(4 * 512, 'f'), broken);
            });
        const TftpPeer card = Host(5);
        ASSERT_EQ(server.OnDatagram(Rrq("fw.bin"), card).sends.size(), 1u);
        ASSERT_EQ(server.OnDatagram(Ack(1), card).sends.size(), 1u);
        TftpActions a;
        if (onRetransmission) {
            ASSERT_EQ(server.OnDatagram(Ack(2), card).sends.size(), 1u);  // block 3 is out
            broken = true;
            // Stops at the first tick that ends a transfer, within one retransmission period.
            for (int tick = 0; tick < tftp::kRetransmitTicks && a.ended.empty(); ++tick) {
                a = server.OnTick();
            }
        } else {
            broken = true;
            a = server.OnDatagram(Ack(2), card);
        }
        EXPECT_TRUE(a.sends.empty()) << "a short block would have ended the transfer";
        ASSERT_EQ(a.ended.size(), 1u);
        EXPECT_EQ(a.ended[0].kind, TftpTransferEnd::Kind::CannotReadFile);
        EXPECT_EQ(a.message, tftp::CannotReadFile(card.address));
        EXPECT_TRUE(a.endProgress);
        EXPECT_EQ(server.connectionCount(), 0u);
    }
}

}  // namespace
}  // namespace parvolink
