// The properties of the production journal, the same on both backends: the SQLite file and the PostgreSQL
// server (each test on a database of its own). Then what only the server has: sessions that live on other
// hosts, a lost connection, its layout, and its messages.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "core/journal/PgJournal.h"
#include "journal_pg/PgTestServer.h"
#include "support/TestFiles.h"

namespace qzr {

void PrintTo(const LotCounts& c, std::ostream* os) {
    *os << c.passed << "/" << c.failed << "/" << c.interrupted;
    for (const StationCounts& s : c.stations)
        *os << " " << s.station << ":" << s.passed << "/" << s.failed << "/" << s.interrupted;
}

namespace {

using namespace std::chrono_literals;
using test::TempDir;

Lot lot2() {
    SerialNumberState s;
    s.wordCount = 2;
    return serialLot("QZR-D12", s);
}

ChipRecord chipOf(const std::string& station, const ProcessIdentity& p) {
    ChipRecord c;
    c.station = station;
    c.process = p;
    c.port = "virtual";
    c.record.device = "QZR-D12";
    c.record.operation = "Auto Program";
    return c;
}

// Reserves the candidate's chip for `station` and records its outcome; the number taken.
uint64_t program(ProductionJournal& j, const Lot& lot, uint64_t candidate, ChipOutcome outcome,
                 bool voidFailed = false, bool reuse = false, const std::string& station = "A") {
    ChipRecord c = chipOf(station, currentProcess());
    EXPECT_EQ(j.reserve(&lot, {candidate, voidFailed, reuse}, c), "");
    if (outcome != ChipOutcome::Reserved) {
        const std::string step = outcome == ChipOutcome::Fail ? "Data verify error at 0000H" : "";
        EXPECT_EQ(j.finish(c.id, outcome, step, 12, "1"), "");
    }
    return c.number.value_or(~0ull);
}

ProcessIdentity endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ProcessIdentity p = currentProcess();
    p.pid = child;
    p.startTime = 0;
    ::waitpid(child, nullptr, 0);
    return p;
}

class JournalBackends : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            const auto url = test::testPgUrl();
            if (!url) GTEST_SKIP() << test::kNoServer;
            database_ = std::make_unique<test::ScratchDatabase>(*url);
            location_ = database_->url();
        } else {
            location_ = dir_.file("j.db");
        }
    }

    std::unique_ptr<ProductionJournal> open() {
        std::string error;
        auto j = openProductionJournal(location_, error);
        EXPECT_TRUE(j) << error;
        return j;
    }

    TempDir dir_;
    std::unique_ptr<test::ScratchDatabase> database_;
    std::string location_;
};

TEST_P(JournalBackends, NumbersContinueAfterTheJournalIsOpenedAgain) {
    const Lot lot = lot2();
    {
        auto j = open();
        ASSERT_TRUE(j);
        EXPECT_EQ(program(*j, lot, 0x0100, ChipOutcome::Pass), 0x0100u);
        EXPECT_EQ(program(*j, lot, 0x0101, ChipOutcome::Pass), 0x0101u);
        EXPECT_EQ(program(*j, lot, 0x0102, ChipOutcome::Fail), 0x0102u);
        EXPECT_EQ(program(*j, lot, 0x0102, ChipOutcome::Pass), 0x0102u)
            << "a failed chip's number is used again";
    }
    auto j = open();
    ASSERT_TRUE(j);
    NumberChoice preview;
    std::optional<uint64_t> last;
    EXPECT_EQ(j->preview(lot, {0x0100, false, false}, preview, last), "");
    EXPECT_EQ(preview.number, 0x0103u);
    EXPECT_TRUE(preview.moved);
    EXPECT_EQ(last, 0x0102u);
    EXPECT_EQ(program(*j, lot, 0x0100, ChipOutcome::Pass), 0x0103u);
    EXPECT_EQ(program(*j, lot, 0x0100, ChipOutcome::Pass, false, true), 0x0100u)
        << "only by the user's choice";
    SerialNumberState other;
    other.wordCount = 2;
    other.startAddress = 0x20;
    EXPECT_EQ(program(*j, serialLot("QZR-D12", other), 0x0100, ChipOutcome::Pass), 0x0100u);
    // An 8-byte number above 2^63 is kept whole.
    SerialNumberState wide;
    wide.wordCount = 8;
    EXPECT_EQ(program(*j, serialLot("QZR-D12", wide), 0xFFFFFFFFFFFFFFF0ull, ChipOutcome::Pass),
              0xFFFFFFFFFFFFFFF0ull);

    std::vector<ChipRecord> all;
    EXPECT_EQ(j->chips(all), "");
    ASSERT_EQ(all.size(), 8u);
    EXPECT_LT(all[0].id, all[1].id);
    EXPECT_EQ(all[2].outcome, ChipOutcome::Fail);
    EXPECT_EQ(all[2].record.failure, "Data verify error at 0000H");
    EXPECT_EQ(all[2].record.result, "fail");
    EXPECT_EQ(all[0].record.device, "QZR-D12");
    EXPECT_EQ(all[0].lot, lot.key);
    EXPECT_EQ(all[7].number, 0xFFFFFFFFFFFFFFF0ull);
}

TEST_P(JournalBackends, VoidedFailuresAndOpenReservationsAreNeverTakenAgain) {
    auto j = open();
    ASSERT_TRUE(j);
    const Lot lot = lot2();
    EXPECT_EQ(program(*j, lot, 5, ChipOutcome::Fail), 5u);
    EXPECT_EQ(program(*j, lot, 5, ChipOutcome::Fail), 5u) << "a failed number is taken again";
    EXPECT_EQ(program(*j, lot, 5, ChipOutcome::Pass, true), 6u) << "unless failed numbers are voided";
    EXPECT_EQ(program(*j, lot, 7, ChipOutcome::Reserved), 7u);
    EXPECT_EQ(program(*j, lot, 7, ChipOutcome::Pass), 8u) << "a reservation still open holds its number";
    // A number the project cannot place reserves nothing.
    ChipRecord c = chipOf("A", currentProcess());
    EXPECT_EQ(j->reserve(&lot, {9}, c, [](uint64_t) { return std::nullopt; }), "");
    EXPECT_EQ(c.id, 0);
    EXPECT_EQ(program(*j, lot, 9, ChipOutcome::Pass), 9u);
    // Chips without a number are outside every lot.
    ChipRecord bare = chipOf("A", currentProcess());
    EXPECT_EQ(j->reserve(nullptr, {}, bare), "");
    EXPECT_FALSE(bare.number);
    EXPECT_EQ(j->finish(bare.id, ChipOutcome::Pass, "", 3, "7"), "");
    EXPECT_NE(j->finish(bare.id + 1000, ChipOutcome::Pass, "", 0, ""), "");
    std::vector<ChipRecord> all;
    j->chips(all);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().lot, "");
    EXPECT_EQ(all.back().record.passCount, "7");
}

TEST_P(JournalBackends, CountsPerStation) {
    auto j = open();
    ASSERT_TRUE(j);
    const Lot lot = lot2();
    uint64_t n = 0x10;
    struct Chip {
        std::string station;
        ChipOutcome outcome;
    };
    for (const Chip& c : {Chip{"line-2", ChipOutcome::Pass}, Chip{"line-10", ChipOutcome::Pass},
                          Chip{"line-2", ChipOutcome::Fail}, Chip{"line-2", ChipOutcome::Pass},
                          Chip{"line-10", ChipOutcome::Reserved}, Chip{"bench", ChipOutcome::Reserved}})
        n = nextInLot(lot, program(*j, lot, n, c.outcome, true, false, c.station));
    LotCounts counts;
    EXPECT_EQ(j->counts(lot.key, counts), "");
    // By name; a station with only an open reservation is there with nothing counted.
    EXPECT_EQ(counts, (LotCounts{3, 1, 0, {{"bench", 0, 0, 0}, {"line-10", 1, 0, 0}, {"line-2", 2, 1, 0}}}));
    EXPECT_EQ(j->counts("serial;no such lot", counts), "");
    EXPECT_EQ(counts, LotCounts{});
}

TEST_P(JournalBackends, StaleReservationsBecomeInterruptedLiveOnesStay) {
    auto j = open();
    ASSERT_TRUE(j);
    const Lot lot = lot2();
    const ProcessIdentity me = currentProcess();
    ProcessIdentity otherHost = me;
    otherHost.host += "-elsewhere";
    struct Owner {
        std::string station;
        ProcessIdentity process;
        bool voided;
    };
    // A reservation of another host is made through a journal of its own, closed again (its process gone).
    const Owner owners[] = {
        {"A", endedProcess(), true},                    // this host, gone
        {"B", endedProcess(), true}, {"A", me, false},  // this very process
        {"A", otherHost, true},   // this station on another host, gone: it started again here
        {"B", otherHost, false},  // another station elsewhere, just now: it may still be programming
    };
    std::vector<long long> ids;
    for (const Owner& o : owners) {
        ChipRecord c = chipOf(o.station, o.process);
        if (o.process.host == me.host) {
            ASSERT_EQ(j->reserve(&lot, {0}, c), "");
        } else {
            auto elsewhere = open();
            ASSERT_TRUE(elsewhere);
            ASSERT_EQ(elsewhere->reserve(&lot, {0}, c), "");
        }
        ids.push_back(c.id);
    }
    std::vector<ChipRecord> voided;
    EXPECT_EQ(j->recoverStale("A", me, voided), "");
    std::set<long long> voidedIds;
    for (const ChipRecord& c : voided) {
        voidedIds.insert(c.id);
        EXPECT_EQ(c.outcome, ChipOutcome::Interrupted);
        EXPECT_EQ(c.record.result, "interrupted");
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(voidedIds.count(ids[i]) > 0, owners[i].voided) << i;
    EXPECT_EQ(j->recoverStale("A", me, voided), "");
    EXPECT_TRUE(voided.empty()) << "told once";
    LotCounts counts;
    j->counts(lot.key, counts);
    EXPECT_EQ(counts.interrupted, 3);
    EXPECT_EQ(program(*j, lot, 0, ChipOutcome::Pass), 5u) << "an interrupted number is never used again";
}

TEST_P(JournalBackends, StationsSharingTheLotNeverTakeOneNumber) {
    const Lot lot = lot2();
    constexpr int kStations = 4, kChips = 30;
    std::vector<std::unique_ptr<ProductionJournal>> journals;
    for (int s = 0; s < kStations; ++s) journals.push_back(open());
    for (const auto& j : journals) ASSERT_TRUE(j);
    std::vector<std::vector<uint64_t>> taken(kStations);
    std::vector<std::thread> threads;
    for (int s = 0; s < kStations; ++s)
        threads.emplace_back([&, s] {
            uint64_t next = 0x0100;
            for (int i = 0; i < kChips; ++i) {
                ChipRecord c = chipOf("s" + std::to_string(s), currentProcess());
                ASSERT_EQ(journals[s]->reserve(&lot, {next, false, false}, c), "");
                taken[s].push_back(*c.number);
                // Every fifth chip fails: its number goes to the next chip of whichever station.
                const bool fails = i % 5 == 4;
                ASSERT_EQ(journals[s]->finish(c.id, fails ? ChipOutcome::Fail : ChipOutcome::Pass, "", 1, ""),
                          "");
                next = fails ? *c.number : nextInLot(lot, *c.number);
            }
        });
    for (auto& t : threads) t.join();
    std::vector<ChipRecord> all;
    ASSERT_EQ(journals[0]->chips(all), "");
    std::set<uint64_t> passed;
    for (const ChipRecord& c : all) {
        if (c.outcome == ChipOutcome::Pass) {
            EXPECT_TRUE(passed.insert(*c.number).second) << *c.number;
        }
    }
    EXPECT_EQ(passed.size(), std::size_t{kStations * kChips * 4 / 5});
    LotCounts counts;
    journals[1]->counts(lot.key, counts);
    ASSERT_EQ(counts.stations.size(), std::size_t{kStations});
    for (const StationCounts& s : counts.stations) EXPECT_EQ(s.passed, kChips * 4 / 5) << s.station;
}

INSTANTIATE_TEST_SUITE_P(Backends, JournalBackends, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// ----- the server only -----

class PgJournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto url = test::testPgUrl();
        if (!url) GTEST_SKIP() << test::kNoServer;
        database_ = std::make_unique<test::ScratchDatabase>(*url);
    }
    std::unique_ptr<PgJournal> open(PgJournal::Options options = {}) {
        std::string error;
        auto j = PgJournal::open(database_->url(), error, options);
        EXPECT_TRUE(j) << error;
        return j;
    }
    std::string sql(const std::string& text) { return test::pgExec(database_->url(), text); }

    std::unique_ptr<test::ScratchDatabase> database_;
};

TEST_F(PgJournalTest, AnotherHostsReservationStaysWhileItsSessionLivesHoweverOld) {
    auto j = open();
    ASSERT_TRUE(j);
    const Lot lot = lot2();
    const ProcessIdentity me = currentProcess();
    ProcessIdentity far = me;
    far.host = "bench-7";
    struct Case {
        std::string station;
        bool sessionLives;
        bool old;  // older than staleAfter
        bool voided;
    };
    const Case cases[] = {
        {"A", true, true, false},   {"B", true, true, false},  // a living session is never voided
        {"A", false, false, true},                             // this station started again
        {"B", false, false, false},                            // just now: it may be reconnecting
        {"B", false, true, true},                              // no session for longer than staleAfter
    };
    std::vector<std::unique_ptr<PgJournal>> living;
    std::vector<long long> ids;
    for (const Case& c : cases) {
        auto station = open();
        ASSERT_TRUE(station);
        ChipRecord chip = chipOf(c.station, far);
        ASSERT_EQ(station->reserve(&lot, {0}, chip), "");
        ids.push_back(chip.id);
        if (c.old) {
            EXPECT_EQ(
                sql("UPDATE qzr_journal.chips SET reserved_at = now() - interval '11 minutes' WHERE id = " +
                    std::to_string(chip.id)),
                "");
        }
        if (c.sessionLives) living.push_back(std::move(station));
    }
    std::vector<ChipRecord> voided;
    EXPECT_EQ(j->recoverStale("A", me, voided), "");
    std::set<long long> voidedIds;
    for (const ChipRecord& c : voided) voidedIds.insert(c.id);
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(voidedIds.count(ids[i]) > 0, cases[i].voided) << i;

    // A station voided while it lived after all records its pass (the number stays used); a failure leaves
    // the chip interrupted, so that its number is not given again.
    auto late = open();
    ChipRecord chip = chipOf("C", far);
    ASSERT_EQ(late->reserve(&lot, {0x40}, chip), "");
    late.reset();
    EXPECT_EQ(sql("UPDATE qzr_journal.chips SET reserved_at = now() - interval '1 hour'"), "");
    EXPECT_EQ(j->recoverStale("A", me, voided), "");
    EXPECT_EQ(j->finish(chip.id, ChipOutcome::Fail, "Verify error", 5, "1"), "");
    std::vector<ChipRecord> all;
    j->chips(all);
    EXPECT_EQ(all.back().outcome, ChipOutcome::Interrupted);
    EXPECT_EQ(j->finish(chip.id, ChipOutcome::Pass, "", 5, "1"), "");
    j->chips(all);
    EXPECT_EQ(all.back().outcome, ChipOutcome::Pass);
}

TEST_F(PgJournalTest, LostConnectionIsTakenUpAgainAndGivenUpAfterTheRetryTime) {
    auto j = open({std::chrono::milliseconds(1500), PgJournal::kStaleAfter});
    ASSERT_TRUE(j);
    const Lot lot = lot2();
    const std::string admin = *test::testPgUrl();
    const std::string endSessions =
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + database_->name() +
        "' AND pid <> pg_backend_pid()";
    EXPECT_EQ(program(*j, lot, 1, ChipOutcome::Pass), 1u);
    // The server ends the session (as a restart does): the next call connects again and carries on.
    EXPECT_EQ(test::pgExec(admin, endSessions), "");
    EXPECT_EQ(program(*j, lot, 1, ChipOutcome::Pass), 2u);
    // Taken up again, the session is alive: another host's station does not void its reservation, old as
    // it is.
    EXPECT_EQ(test::pgExec(admin, endSessions), "");
    ChipRecord held = chipOf("A", currentProcess());
    held.process.host = "bench-7";
    ASSERT_EQ(j->reserve(&lot, {3}, held), "");
    EXPECT_EQ(sql("UPDATE qzr_journal.chips SET reserved_at = now() - interval '1 hour'"), "");
    ProcessIdentity other = currentProcess();
    other.host = "bench-8";
    std::vector<ChipRecord> voided;
    EXPECT_EQ(open()->recoverStale("B", other, voided), "");
    EXPECT_TRUE(voided.empty());

    // No server to be had: the call gives up after the retry time, with the reason, and reserves nothing.
    EXPECT_EQ(test::pgExec(admin, "ALTER DATABASE " + database_->name() + " ALLOW_CONNECTIONS false"), "");
    EXPECT_EQ(test::pgExec(admin, endSessions), "");
    ChipRecord refused = chipOf("A", currentProcess());
    const std::string error = j->reserve(&lot, {5}, refused);
    EXPECT_NE(error.find("Cannot write the production journal"), std::string::npos) << error;
    EXPECT_NE(error.find("tried again for 1 s"), std::string::npos) << error;
    EXPECT_EQ(refused.id, 0);
    EXPECT_EQ(test::pgExec(admin, "ALTER DATABASE " + database_->name() + " ALLOW_CONNECTIONS true"), "");
    EXPECT_EQ(program(*j, lot, 5, ChipOutcome::Pass), 5u);
}

TEST_F(PgJournalTest, LayoutIsMadeOnceAndWhatIsNotAJournalIsRefused) {
    // Stations opening a new database at once make the layout once.
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back([&] { EXPECT_TRUE(open()); });
    for (auto& t : threads) t.join();
    std::string error;
    struct Case {
        std::string sql;  // what the database holds
        std::string reason;
    };
    const Case cases[] = {
        {"UPDATE qzr_journal.version SET version = 99", "written by a newer version of this program"},
        {"DROP SCHEMA qzr_journal CASCADE; CREATE SCHEMA qzr_journal; CREATE TABLE qzr_journal.chips(x int)",
         "not a production journal"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(sql(c.sql), "");
        EXPECT_FALSE(PgJournal::open(database_->url(), error)) << c.sql;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find("Cannot open the production journal"), std::string::npos) << error;
    }
    EXPECT_EQ(sql("SELECT count(*) FROM qzr_journal.chips"), "") << "left alone";
}

TEST(PgJournalAddress, PasswordsNeverShow) {
    const std::pair<std::string, std::string> cases[] = {
        {"postgresql://line:s3cret@db.plant/prod", "postgresql://line:***@db.plant/prod"},
        {"postgres://line@db.plant:5433/prod", "postgres://line@db.plant:5433/prod"},
        {"postgresql:///prod?host=/run/pg&password=s3cret&sslmode=require",
         "postgresql:///prod?host=/run/pg&password=***&sslmode=require"},
        {"postgresql://db.plant/prod?user=a@b", "postgresql://db.plant/prod?user=a@b"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(withoutPassword(url), shown);
    // A server that cannot be reached: the reason, without the password, after the retry time.
    std::string error;
    EXPECT_FALSE(PgJournal::open("postgresql://line:s3cret@127.0.0.1:1/prod", error,
                                 {std::chrono::milliseconds(200), PgJournal::kStaleAfter}));
    EXPECT_NE(error.find("Cannot open the production journal \"postgresql://line:***@127.0.0.1:1/prod\""),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
}

}  // namespace
}  // namespace qzr
