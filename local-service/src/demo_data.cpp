/*
 * Fills a user's account with a fixed set of demo folders, Topics, feed items and calendar events.
 * The static table from demo_topics is walked in order. Folders are created on first use, with
 * their own parent folders first. Each Topic gets expected info, a summary with points, a
 * last-scan time twelve minutes before `now`, and its feed items and events, all dated relative to
 * `now`. Small helpers turn tags and source urls into JSON arrays.
 */
#include "demo_data.hpp"

#include <ctime>
#include <map>

#include "feed.hpp"
#include "topic_detail.hpp"

namespace quorvane::local_service {
namespace {

// A feed item dated relative to now: hours_ago becomes now - hours_ago * 3600, so 30 gives now -
// 108000.
struct DemoItem {
    int hours_ago;
    const char* title;
    const char* summary;
    std::vector<const char*> urls;
    std::vector<std::pair<const char*, const char*>> tags;  // label, colour
};

// time_of_day is appended straight after the date key, which is why each non-empty value starts
// with a space.
struct DemoEvent {
    int month;                // 0 for the current month, 1 for the next
    int day;                  // at most 28, so that it exists in every month
    const char* time_of_day;  // "" for a whole day
    const char* title;
    std::pair<const char*, const char*> tag;
};

struct DemoTopic {
    const char* name;
    const char* folder;  // nullptr at the top level
    const char* expected_info;
    const char* summary;
    std::vector<const char*> points;
    std::vector<DemoItem> items;
    std::vector<DemoEvent> events;
};

// Each pair becomes {"label": ..., "color": ...}, in the order given.
Json tag_list(const std::vector<std::pair<const char*, const char*>>& tags) {
    Json list = Json::array();
    for (const auto& [label, color] : tags) list.push_back({{"label", label}, {"color", color}});
    return list;
}

std::string host_of(std::string_view url) {
    url.remove_prefix(url.find("//") + 2);
    return std::string(url.substr(0, url.find('/')));
}

Json source_list(const std::vector<const char*>& urls) {
    Json list = Json::array();
    for (const auto* url : urls) {
        auto host = host_of(url);
        Json source{{"url", url}};
        // Some sources name their site, others leave it to the client to derive from the url.
        if (!host.starts_with("www.")) source["domain"] = host;
        list.push_back(std::move(source));
    }
    return list;
}

// The date key of `day` in the month `months` after the current one, on local time.
std::string day_of_month(UnixSeconds now, int months, int day) {
    const auto time = static_cast<std::time_t>(now);
    std::tm parts{};
    localtime_r(&time, &parts);
    parts.tm_mon += months;  // mktime carries December on into January
    parts.tm_mday = day;
    // Noon keeps the time away from midnight, so a daylight-saving shift cannot push it into a
    // neighbouring day.
    parts.tm_hour = 12;
    parts.tm_isdst = -1;
    return date_key(static_cast<UnixSeconds>(std::mktime(&parts)));
}

const std::vector<DemoTopic>& demo_topics() {
    // A function-local static, built once on first use; the returned reference stays valid for the
    // rest of the program.
    static const std::vector<DemoTopic> topics = {
        {"Stocks",
         "Markets",
         "Earnings surprises and index moves of large-cap US stocks",
         "## This week\nLarge caps **rallied** after a string of earnings beats, led by "
         "semiconductors. Breadth stayed narrow: the equal-weight index lagged by 1.8%.\n\n"
         "See the [exchange calendar](https://www.nasdaq.com/market-activity/earnings) for "
         "upcoming reports.",
         {"Chip makers beat revenue estimates", "Equal-weight index lags the headline index",
          "Volatility at a three-month low"},
         {{2,
           "Chip maker lifts guidance on data-centre demand",
           "Revenue rose 38% year on year; the company raised its full-year outlook.",
           {"https://www.reuters.com/markets/chip-guidance", "https://www.cnbc.com/chip-guidance"},
           {{"Earnings", "blue"}, {"Semiconductors", "purple"}}},
          {5,
           "Index closes at a record high",
           "Gains were concentrated in ten stocks.",
           {"https://www.bloomberg.com/news/index-record"},
           {{"Markets", "gray"}}},
          {30,
           "Retailer shares fall on weak holiday forecast",
           "Management cited cautious consumers and higher freight costs.",
           {"https://www.wsj.com/articles/retailer-forecast"},
           {{"Retail", "green"}, {"Guidance", "blue"}}}},
         {{0, 8, " 16:30", "Chip maker Q4 earnings call", {"Earnings", "blue"}},
          {0, 21, " 09:30", "Options expiry", {"Markets", "gray"}},
          {1, 14, "", "Earnings season begins", {"Earnings", "blue"}}}},
        {"Macro",
         "Markets",
         "Central-bank decisions, inflation and jobs data",
         "Inflation cooled for a **third month**; markets now price two rate cuts next year.\n\n"
         "| Indicator | Latest | Prior |\n|---|---|---|\n| CPI (y/y) | 2.9% | 3.1% |\n"
         "| Unemployment | 4.1% | 4.0% |",
         {"Core inflation eased to 3.0%", "Labour market is loosening slowly"},
         {{3,
           "Inflation slows more than expected",
           "Shelter costs rose at the slowest pace in two years.",
           {"https://apnews.com/article/inflation-report", "https://www.ft.com/content/inflation"},
           {{"Inflation", "blue"}, {"Data", "gray"}}},
          {26,
           "Central bank holds rates, signals patience",
           "Officials want more evidence before cutting.",
           {"https://www.reuters.com/markets/rates-hold"},
           {{"Rates", "purple"}}}},
         // A busy day: more events than a calendar cell shows.
         {{0, 12, " 11:00", "Treasury auction", {"Bonds", "gray"}},
          {0, 12, " 14:00", "Rate decision", {"Rates", "purple"}},
          {0, 12, " 14:00", "Economic projections", {"Rates", "purple"}},
          {0, 12, " 14:30", "Press conference", {"Rates", "purple"}},
          {0, 12, " 16:00", "Oil inventories", {"Energy", "green"}},
          {0, 15, "", "CPI release", {"Inflation", "blue"}},
          {0, 6, " 08:30", "Jobs report", {"Data", "gray"}},
          {1, 5, " 08:30", "Jobs report", {"Data", "gray"}},
          {1, 12, "", "CPI release", {"Inflation", "blue"}}}},
        {"Bitcoin ETF flows",
         "Crypto",
         "Daily inflows and outflows of spot bitcoin funds",
         "Spot funds saw **net inflows** for five straight sessions.",
         {"Five days of inflows", "Largest fund passed 500k coins"},
         {{4,
           "Spot funds extend inflow streak",
           "Net inflows reached $1.2bn this week.",
           {"https://www.coindesk.com/markets/etf-inflows"},
           {{"ETF", "green"}}},
          {50,
           "Issuer cuts fees to 0.15%",
           "A price war among issuers continues.",
           {"https://www.theblock.co/post/etf-fees"},
           {{"Fees", "gray"}}}},
         {{0, 18, "", "Fund rebalancing date", {"ETF", "green"}},
          {1, 18, "", "Fund rebalancing date", {"ETF", "green"}}}},
        {"AI chips",
         "Technology",
         "New accelerators, supply deals and export rules",
         "Accelerator supply remains **tight**; two vendors announced new parts.\n\n"
         "- Memory bandwidth is the bottleneck\n- Packaging capacity doubles next year",
         {"New accelerators announced", "Export rules under review"},
         {{1,
           "Vendor unveils next-generation accelerator",
           "The part doubles memory bandwidth and ships next quarter.",
           {"https://www.theverge.com/ai-accelerator", "https://arstechnica.com/ai-accelerator",
            "https://www.anandtech.com/show/accelerator"},
           {{"Launch", "blue"}, {"Hardware", "purple"}}},
          {7,
           "Foundry expands advanced packaging",
           "Capacity is set to double by next year.",
           {"https://www.reuters.com/technology/packaging"},
           {{"Supply", "green"}}},
          {28,
           "Regulators review export thresholds",
           "A consultation closes next month.",
           {},
           {{"Policy", "gray"}}}},
         {{0, 9, " 18:00", "Developer conference keynote", {"Launch", "blue"}},
          {1, 3, " 17:00", "Accelerator shipping date", {"Hardware", "purple"}}}},
        {"Open-source LLMs",
         "Technology",
         "Releases, licences and benchmark results",
         "Two open-weight models topped the leaderboard this week.",
         {"Licences vary widely"},
         {{6,
           "Open-weight model tops leaderboard",
           "It beats last year's closed models.",
           {"https://huggingface.co/blog/open-model", "https://techcrunch.com/open-model"},
           {{"Release", "blue"}, {"Benchmarks", "purple"}}}},
         {}},
        {"Climate policy",
         nullptr,
         "Emission rules, carbon prices and climate finance",
         "Carbon prices rose after the cap was tightened; see the [summary of the "
         "rules](https://climate.ec.europa.eu/eu-action/eu-emissions-trading-system-eu-ets_en).",
         {"Cap tightened by 4.3% a year", "Carbon price up 12% this month"},
         {{10,
           "Carbon price climbs after cap decision",
           "Traders expect further tightening.",
           {"https://www.ft.com/content/carbon-price", "https://www.nature.com/articles/carbon"},
           {{"Carbon", "green"}, {"Policy", "gray"}}}},
         // "orange" is none of the four tag colours: the client shows its fallback.
         {{0, 25, "", "Climate finance summit", {"Policy", "gray"}},
          {1, 20, " 10:00", "Climate week opens", {"Summit", "orange"}}}},
    };
    return topics;
}

}  // namespace

void seed_demo_data(Database& db, UserId user, UnixSeconds now) {
    auto create = [&](const char* name, std::optional<std::string> icon,
                      std::optional<TopicId> parent) {
        // value() throws if creation fails, instead of going on with no id.
        return create_topic(db, user, NewTopic{name, std::move(icon), parent}).value().id;
    };
    // Folders appear where their first Topic needs them, so "Crypto" follows its siblings.
    const std::map<std::string, std::optional<std::string>> folder_parents = {
        {"Markets", std::nullopt}, {"Technology", std::nullopt}, {"Crypto", "Markets"}};
    std::map<std::string, TopicId> folders;
    // The lambda takes itself as `self`, since it cannot name itself, and recurses to create the
    // parent chain first. "Crypto" looks up or creates "Markets", then is created under it. The
    // `folders` cache makes each folder once.
    auto folder = [&](const std::string& name, auto& self) -> TopicId {
        if (const auto found = folders.find(name); found != folders.end()) return found->second;
        std::optional<TopicId> parent;
        // at() throws for a folder name that is missing from folder_parents.
        if (const auto& above = folder_parents.at(name)) parent = self(*above, self);
        return folders[name] = create(name.c_str(), "folder", parent);
    };

    // In table order, "Markets" is made for Stocks, "Crypto" for the third Topic, "Technology" for
    // the fourth, and Climate policy stays at the top level.
    for (const auto& demo : demo_topics()) {
        std::optional<TopicId> parent;
        if (demo.folder) parent = folder(demo.folder, folder);
        const auto id = create(demo.name, std::nullopt, parent);
        set_expected_info(db, id, demo.expected_info);
        set_summary(db, id, demo.summary, Json(demo.points));
        // 720 seconds before now, which ago_label renders as "12 min ago".
        set_last_scan(db, id, now - 12 * 60);
        for (const auto& item : demo.items) {
            FeedItem feed_item{now - item.hours_ago * 3600, item.title,   item.summary,
                               source_list(item.urls),      std::nullopt, tag_list(item.tags)};
            // An item with no urls gets a named source instead, so it still shows where it came
            // from.
            if (item.urls.empty()) feed_item.source = "Press release";
            add_feed_item(db, id, feed_item);
        }
        for (const auto& event : demo.events) {
            // The date key plus the time suffix: month 0, day 8 and " 16:30" give the current
            // month's "...-08 16:30"; whole-day events carry the date key alone.
            add_calendar_event(db, id,
                               {day_of_month(now, event.month, event.day) + event.time_of_day,
                                event.title, tag_list({event.tag})});
        }
    }
}

}  // namespace quorvane::local_service
