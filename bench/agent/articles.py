"""The texts of the benchmark's pages: invented news, features and posts, written for this corpus.

Each article is (slug, title, site-independent standfirst, paragraphs). Paragraphs that start
with "## " are subheadings.
"""

ARTICLES = [
    ("harbour-reopens", "Harbour reopens three days after storm", [
        "The harbour of Port Elm reopened to traffic on Tuesday morning, three days after the storm that tore through the coast closed it to all shipping.",
        "Harbour master Jo Banks said the approach channel had been surveyed overnight by two launches and was clear of debris, and that ferries to the islands would run to their usual timetable from Wednesday.",
        "## Damage to the north pier",
        "The north pier, where waves of up to six metres broke over the wall on Saturday night, remains closed. Engineers from the county council found cracks in the concrete deck and a missing section of railing, and repairs are expected to take until the summer.",
        "Fishermen who lost a week of work will be compensated from a regional fund worth 2.5 million euros, the council said. Applications open on 3 March 2027 and close at the end of April.",
        "\u201cWe were lucky that nobody was hurt,\u201d Banks said. \u201cThe boats were moored well, the crews listened to the warnings, and the lifeboat was never called out.\u201d",
        "The weather service expects calmer conditions for the rest of the week, with winds easing to force four by Thursday.",
    ]),
    ("rate-rise", "Central bank raises interest rate for third time this year", [
        "The central bank raised its key interest rate by a quarter of a percentage point on Thursday, its third increase this year, saying that inflation remained too high and that wages were rising faster than it had expected.",
        "The decision lifts the main refinancing rate to 4.25 per cent, the highest level since 2008. Seven of the nine members of the rate-setting committee voted for the increase, while two preferred to hold rates where they were.",
        "Governor Ana Ruiz told reporters that further increases could not be ruled out if prices kept climbing through the spring. \u201cOur job is not done,\u201d she said, adding that the bank would look closely at the next two inflation reports.",
        "## Markets had expected the move",
        "Bond yields barely moved after the announcement, which economists had widely predicted. The currency rose 0.3 per cent against the dollar in afternoon trading.",
        "Business groups criticised the decision, saying that higher borrowing costs were already hurting investment, especially among small manufacturers. Mortgage lenders said they would pass the increase on to variable-rate customers from next month.",
    ]),
    ("cycling-network", "Council approves city-wide cycling network", [
        "The city council approved a new network of protected cycle lanes on Wednesday night after a debate that lasted almost seven hours.",
        "The plan foresees 48 kilometres of separated lanes over the next three years, starting with a route along the river that is due to open next spring. Parking spaces on four main streets will be removed to make room for the lanes.",
        "Supporters said the network would make cycling safe for children and older people, who now avoid the busy roads. Opponents, among them several shop owners from the old town, warned that losing parking would drive customers to out-of-town shopping centres.",
        "The mayor, Tom Keller, said the council had listened to both sides and had changed the route in two places after consultation. \u201cThis is a plan for the next thirty years, not the next election,\u201d he said.",
        "The first construction contracts will be awarded in the autumn. The total cost is estimated at 31 million, two thirds of which will come from a national transport fund.",
    ]),
    ("sourdough", "What ten years of baking sourdough taught me", [
        "I baked my first loaf of sourdough in a tiny kitchen with an oven that ran forty degrees too hot. It was flat, sour and burnt on the bottom, and I ate all of it.",
        "Ten years and perhaps two thousand loaves later, I still get it wrong sometimes. But I have learned a few things that I wish someone had told me at the start.",
        "## The starter matters less than you think",
        "People treat their starters like pets, and I understand why. But a starter is just flour, water and time. Feed it regularly, keep it warm, and it will raise your bread. Mine is called nothing at all.",
        "## Temperature matters more than anything",
        "Dough that rises at 20 degrees behaves like a different substance from dough at 26 degrees. Buy a cheap thermometer, measure your water, and write down what you did. Your notes will teach you more than any book.",
        "Finally, bake darker than you dare. The crust is where the flavour lives, and a pale loaf is a sad loaf.",
    ]),
    ("rail-strike", "Rail strike ends after agreement on pay", [
        "Train drivers returned to work on Monday after their union reached an agreement with the national rail operator, ending a strike that had halted most services for nine days.",
        "Under the deal, drivers will receive a pay rise of 6 per cent this year and a further 4 per cent next year, as well as a one-off payment to offset inflation. The union had originally demanded 12 per cent.",
        "Services were expected to return to normal by Tuesday, although the operator warned that some regional lines could see cancellations until the end of the week while trains and crews were moved back into position.",
        "Commuters expressed relief. \u201cI have spent two weeks in traffic jams,\u201d said Mira Holm, a nurse who travels 60 kilometres to work each day. \u201cI hope this is the last strike for a long time.\u201d",
        "The agreement still has to be approved by the union\u2019s members in a ballot that will close on 20 January 2027.",
    ]),
    ("telescope", "New telescope sends its first images from the mountain", [
        "A new survey telescope built on a mountain in the southern desert has released its first images, showing millions of galaxies in a patch of sky no larger than the full moon.",
        "The telescope, which carries the largest digital camera ever built for astronomy, will photograph the entire visible sky every few nights for ten years. Scientists hope to use the images to find asteroids, map the Milky Way and study dark energy.",
        "\u201cEvery image contains more data than we used to collect in a year,\u201d said Dr. Lena Ortiz, the project\u2019s deputy director. The observatory will produce about 20 terabytes of data each night.",
        "## A decade in the making",
        "Construction began in 2015 and was delayed by the pandemic and by problems with the camera\u2019s cooling system. The total cost of the project is about 700 million dollars, shared between several countries.",
        "Full science operations are scheduled to begin on 1 October 2027, after a period of testing and calibration.",
    ]),
    ("heat-pumps", "Heat pump sales double as gas prices stay high", [
        "Sales of heat pumps doubled last year as households looked for ways to cut their heating bills, according to figures published by the industry association on Friday.",
        "Installers fitted 310,000 units, compared with 150,000 the year before. Air-to-water pumps, which replace a gas boiler and use the existing radiators, made up more than eighty per cent of the total.",
        "The association said a shortage of trained installers was now the main obstacle to growth. Waiting times for an installation have grown to four months in some regions.",
        "The government subsidises the purchase of a heat pump with up to 40 per cent of the cost. Consumer groups welcomed the figures but warned that electricity prices would have to fall for the pumps to pay off quickly in older, poorly insulated homes.",
    ]),
    ("marathon", "Local runner wins city marathon in record time", [
        "Sara Lind won the city marathon on Sunday in two hours, 21 minutes and 4 seconds, breaking the course record by almost a minute in cool and windless conditions.",
        "Lind, who trains on the forest paths north of the city and works part-time as a physiotherapist, pulled away from the leading group after 30 kilometres and finished more than two minutes ahead of the defending champion.",
        "\u201cI felt good the whole way, which never happens,\u201d Lind said at the finish. \u201cAt 35 kilometres I started to believe it.\u201d",
        "More than 14,000 runners started the race, a record for the event. Organisers said the new course, which avoids the hills of the old town, had attracted many first-time marathon runners.",
        "Lind said she would now take a month off before deciding whether to aim for the national championships in the summer.",
    ]),
    ("library-app", "Why we rebuilt our library's app from scratch", [
        "When our team took over the public library\u2019s app two years ago, it took eleven seconds to open and crashed whenever a user renewed more than three books at once.",
        "We considered fixing it. We listed the problems, estimated the work, and found that repairing the old code would take longer than writing a new app. So we started again, with a small team and a simple rule: nothing ships that we cannot test.",
        "## What we kept",
        "We kept the catalogue search, which users loved, and the barcode scanner for the library card. Everything else was rebuilt, including the loan list, the reservations and the notifications.",
        "## What we learned",
        "Users do not care about features they never use. Three quarters of all sessions were about one thing: seeing when books are due and renewing them. We made that the first screen, and the number of overdue books fell by a third.",
        "The new app opens in under a second on a five-year-old phone. It has crashed twice in six months, both times because of the same bug in a date picker, which we have since removed.",
    ]),
    ("flood-warning", "Flood warnings issued as river rises", [
        "Flood warnings were issued for six towns along the river on Saturday after two days of heavy rain raised the water level by almost three metres.",
        "Emergency services placed sandbags along the embankments in the lower town, and residents of about 200 houses near the water were advised to move valuables to upper floors.",
        "The water level is expected to peak on Sunday evening at about 7.4 metres, just below the level of the flood walls that were built after the floods of 2013.",
        "Schools in two of the towns will stay closed on Monday. The regional government has opened a hotline for people who need help, and volunteers have set up a shelter in the sports hall.",
    ]),
]
