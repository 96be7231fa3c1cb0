/*
 * Checks when a page is started again after its process ended, and how the entry address is marked
 * for that start. The rule takes the time as an argument, so the test supplies made-up moments and
 * never waits.
 */
#include <gtest/gtest.h>

#include "shell/page_restart.h"

namespace korvel::shell {
namespace {

using std::chrono::seconds;
using clock = std::chrono::steady_clock;

TEST(PageRestart, RestartsOnceThenGivesUpWhenTheProcessEndsAgainSoon) {
    const clock::time_point t0{};
    const struct {
        seconds at;
        bool restart;
    } ends[] = {
        {seconds(0), true},     // the first end of the process
        {seconds(59), false},   // again within the window: give up
        {seconds(200), true},   // long after the last restart
        {seconds(260), true},   // exactly one window after it
        {seconds(261), false},  // one second after the latest restart
    };
    // One rule object serves all rows, so their order matters: it remembers the last restart. The
    // end at 260 is 60 seconds after the restart at 200 and is allowed; the one at 261 is a single
    // second after that at 260 and is not.
    page_restart_rule rule;
    for (const auto& end : ends) EXPECT_EQ(rule.should_restart(t0 + end.at), end.restart) << end.at.count();
}

TEST(PageRestart, TheRestartedAddressCarriesThePairOnce) {
    // The pair joins the query, before any fragment, so a question mark after # does not count as
    // a query. A name that only ends in restarted is no match, and an address already carrying the
    // pair is unchanged.
    const std::pair<const char*, const char*> rows[] = {
        {"korvel://app/index.html", "korvel://app/index.html?restarted=1"},
        {"korvel://app/index.html?", "korvel://app/index.html?restarted=1"},
        {"korvel://app/index.html?request=a", "korvel://app/index.html?request=a&restarted=1"},
        {"korvel://app/index.html?a=1&", "korvel://app/index.html?a=1&restarted=1"},
        {"korvel://app/index.html#tab", "korvel://app/index.html?restarted=1#tab"},
        {"korvel://app/index.html?a=1#x?y", "korvel://app/index.html?a=1&restarted=1#x?y"},
        {"korvel://app/index.html?restarted=1", "korvel://app/index.html?restarted=1"},
        {"korvel://app/index.html?a=1&restarted=1#f", "korvel://app/index.html?a=1&restarted=1#f"},
        {"korvel://app/index.html?xrestarted=1", "korvel://app/index.html?xrestarted=1&restarted=1"},
    };
    for (const auto& [entry, expected] : rows) EXPECT_EQ(restarted_entry_url(entry), expected) << entry;
}

}  // namespace
}  // namespace korvel::shell
