#include "demo_data.hpp"

#include <map>

#include "feed.hpp"
#include "topic_detail.hpp"

namespace quorvane::local_service {
namespace {

struct DemoItem {
    int hours_ago;
    const char* title;
    const char* summary;
    std::vector<const char*> urls;
    std::vector<std::pair<const char*, const char*>> tags;  // label, colour
};

struct DemoEvent {
    int day;                  // of the current month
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

std::string day_of_month(UnixSeconds now, int day) {
    const auto key = date_key(now);  // YYYY-MM-DD
    const auto two_digits = std::to_string(100 + day).substr(1);
    return key.substr(0, 8) + two_digits;
}

const std::vector<DemoTopic>& demo_topics() {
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
         {{8, " 16:30", "Chip maker Q4 earnings call", {"Earnings", "blue"}},
          {21, " 09:30", "Options expiry", {"Markets", "gray"}}}},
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
         {{12, " 14:00", "Rate decision", {"Rates", "purple"}},
          {12, " 14:30", "Press conference", {"Rates", "purple"}},
          {15, "", "CPI release", {"Inflation", "blue"}},
          {6, " 08:30", "Jobs report", {"Data", "gray"}}}},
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
         {{18, "", "Fund rebalancing date", {"ETF", "green"}}}},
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
         {{9, " 18:00", "Developer conference keynote", {"Launch", "blue"}}}},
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
         {{25, "", "Climate finance summit", {"Policy", "gray"}}}},
    };
    return topics;
}

}  // namespace

void seed_demo_data(Database& db, UserId user, UnixSeconds now) {
    auto create = [&](const char* name, std::optional<std::string> icon,
                      std::optional<TopicId> parent) {
        return create_topic(db, user, NewTopic{name, std::move(icon), parent}).value().id;
    };
    // Folders appear where their first Topic needs them, so "Crypto" follows its siblings.
    const std::map<std::string, std::optional<std::string>> folder_parents = {
        {"Markets", std::nullopt}, {"Technology", std::nullopt}, {"Crypto", "Markets"}};
    std::map<std::string, TopicId> folders;
    auto folder = [&](const std::string& name, auto& self) -> TopicId {
        if (const auto found = folders.find(name); found != folders.end()) return found->second;
        std::optional<TopicId> parent;
        if (const auto& above = folder_parents.at(name)) parent = self(*above, self);
        return folders[name] = create(name.c_str(), "folder", parent);
    };

    for (const auto& demo : demo_topics()) {
        std::optional<TopicId> parent;
        if (demo.folder) parent = folder(demo.folder, folder);
        const auto id = create(demo.name, std::nullopt, parent);
        set_expected_info(db, id, demo.expected_info);
        set_summary(db, id, demo.summary, Json(demo.points));
        set_last_scan(db, id, now - 12 * 60);
        for (const auto& item : demo.items) {
            FeedItem feed_item{now - item.hours_ago * 3600, item.title,   item.summary,
                               source_list(item.urls),      std::nullopt, tag_list(item.tags)};
            if (item.urls.empty()) feed_item.source = "Press release";
            add_feed_item(db, id, feed_item);
        }
        for (const auto& event : demo.events) {
            add_calendar_event(db, id,
                               {day_of_month(now, event.day) + event.time_of_day, event.title,
                                tag_list({event.tag})});
        }
    }
}

}  // namespace quorvane::local_service
