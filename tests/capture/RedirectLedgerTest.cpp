/*
 * Checks how a redirect ledger survives on disk and how restore-entry changes are merged in
 * memory. The file tests point XDG_STATE_HOME at a fresh temporary directory, write through a
 * RedirectLedgerFile chosen by server address and compare what loads with what was saved. Content
 * that is no ledger must load as nothing. The last test needs no file.
 */
#include "capture/RedirectLedgerFile.hpp"
#include "tests/capture/SoundServerTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kelmora {
namespace {

// Covers a quoted name that JSON has to escape, and an entry with an empty optional on either
// side. Tests compare a loaded ledger with a second call's result, so both calls must yield equal
// values within one process.
RedirectLedger sampleLedger() {
    RedirectLedger ledger;
    ledger.owner = ProcessIdentity::current();
    ledger.realSink = "alsa_output.pci-0000_00_1f.3.analog-stereo";
    ledger.pinned = {7, 42};
    ledger.entries["sink-input-by-application-name:Player \"One\""] = {std::nullopt, "speakers"};
    ledger.entries["sink-input-by-media-role:music"] = {"kelmora_capture", std::nullopt};
    return ledger;
}

class RedirectLedgerFileTest : public ::testing::Test {
protected:
    // Has to run before forServer, whose path is expected below this directory.
    void SetUp() override { setenv("XDG_STATE_HOME", state_.path().c_str(), 1); }
    test::TempDir state_;
};

TEST_F(RedirectLedgerFileTest, KeepsALedgerPerServerUntilRemoved) {
    const auto pulse = RedirectLedgerFile::forServer("/run/user/1000/pulse/native");
    const auto other = RedirectLedgerFile::forServer("unix:/tmp/other/pulse.sock");
    EXPECT_EQ(pulse.path().parent_path(), std::filesystem::path(state_.path()) / "kelmora");
    EXPECT_NE(pulse.path(), other.path());
    EXPECT_EQ(pulse.load(), std::nullopt);

    ASSERT_TRUE(pulse.save(sampleLedger()));
    EXPECT_EQ(pulse.load(), sampleLedger());
    EXPECT_EQ(other.load(), std::nullopt);
    EXPECT_EQ(std::filesystem::status(pulse.path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Saving again replaces the earlier ledger as a whole, here one whose pinned list is now
    // empty.
    RedirectLedger changed = sampleLedger();
    changed.pinned.clear();
    ASSERT_TRUE(pulse.save(changed));
    EXPECT_EQ(pulse.load(), changed);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pulse.path().parent_path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left beside it";

    pulse.remove();
    EXPECT_EQ(pulse.load(), std::nullopt);
}

TEST_F(RedirectLedgerFileTest, AFileThatIsNoLedgerIsIgnored) {
    const std::string valid = sampleLedger().toJson();
    // The searched text must occur in the JSON: otherwise find gives npos and std::string::replace
    // throws, so a changed format fails here instead of testing an unaltered ledger.
    const auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = valid;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The last case only appends 1 MiB of spaces, which JSON allows, so it is the size that must
    // get it refused.
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        replace("\"version\": 1", "\"version\": 2"),
        replace("\"realSink\"", "\"real\""),
        replace("\"pinned\": [", "\"pinned\": [\"seven\","),
        valid.substr(0, valid.size() / 2),
        valid + std::string(1024 * 1024, ' '),
    };
    const auto file = RedirectLedgerFile::forServer("/run/user/1000/pulse/native");
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 200));
        std::filesystem::create_directories(file.path().parent_path());
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before load reads it.
        std::ofstream(file.path()) << text;
        EXPECT_EQ(file.load(), std::nullopt);
    }
}

// For "pinned" the first call says it held "speakers" and the second that "speakers" was written
// last, giving {"speakers", "speakers"}; the empty value in between drops out. "new" held nothing
// before, so its second value stays empty.
TEST(RestoreEntryLedgerTest, AnEntryGetsBackWhatItHeldBeforeTheFirstWrite) {
    RestoreEntryLedger ledger;
    ledger.expect("pinned", "speakers", std::nullopt);
    ledger.expect("pinned", std::nullopt, "speakers");
    ledger.expect("new", std::nullopt, "kelmora_capture");
    const RestoreEntryLedger::Changes expected = {{"new", {"kelmora_capture", std::nullopt}},
                                                  {"pinned", {"speakers", "speakers"}}};
    EXPECT_EQ(ledger.changes(), expected);
}

}  // namespace
}  // namespace kelmora
