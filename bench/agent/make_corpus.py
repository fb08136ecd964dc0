#!/usr/bin/env python3
"""Writes the extraction benchmark's pages into the folder named on the command line: the
articles of articles.py wrapped in the page shapes that real sites use (blog platform, news site
with JSON-LD, AMP, newsletter, text in <div>s, live blog, old table layout, ...), with their
boilerplate: navigation, cookie banners, most-read and related boxes, newsletter boxes,
comments, footers, scripts. Also truth.json, each page's own article text.

Deterministic: the same script writes the same pages. bench/agent/run writes them anew for every
run, into a temporary folder."""

import html
import json
import random
import sys
from pathlib import Path

from articles import ARTICLES

E = html.escape

LOREM_LINKS = ["Politics", "Business", "Climate", "Science", "Sport", "Culture", "Opinion", "Travel",
               "Health", "Technology", "Local", "Podcasts", "Puzzles", "Weather"]
HEADLINES = ["Minister resigns over expenses claims", "Ten walks to take before winter",
             "Why the price of coffee keeps rising", "School meals to be free from autumn",
             "Five questions about the new tax rules", "Team signs striker on three-year deal",
             "The island where cars are banned", "Museum returns stolen painting",
             "How to read your energy bill", "Storm warning for the weekend"]
COMMENTS = ["Great article, thanks for writing it.", "I disagree with most of this, to be honest.",
            "Finally someone says it. I have been waiting for this for years.",
            "Does anyone know where to find the full report?", "This happened to me too, last spring."]


def paragraphs_html(paras, p="p", h="h2"):
    out = []
    for para in paras:
        if para.startswith("## "):
            out.append(f"<{h}>{E(para[3:])}</{h}>")
        else:
            out.append(f"<{p}>{E(para)}</{p}>")
    return "\n".join(out)


def nav(rng, cls="site-nav"):
    links = rng.sample(LOREM_LINKS, 8)
    return f'<nav class="{cls}"><ul>' + "".join(f'<li><a href="/{l.lower()}">{l}</a></li>' for l in links) + "</ul></nav>"


def headline_list(rng, n=5):
    return "".join(f'<li><a href="/story/{i}">{E(h)}</a></li>' for i, h in enumerate(rng.sample(HEADLINES, n)))


def most_read(rng):
    return f'<section class="most-read"><h2>Most read</h2><ol>{headline_list(rng)}</ol></section>'


def related(rng):
    return f'<div class="related-articles"><h3>Related</h3><ul>{headline_list(rng, 3)}</ul></div>'


def newsletter_box():
    return ('<div class="newsletter-signup"><h3>Morning briefing</h3><p>Get the day\'s most important '
            'news in your inbox every morning, free of charge.</p><form><input type="email" '
            'placeholder="Your email"><button>Sign up</button></form></div>')


def cookie_banner(rng):
    kind = rng.choice(["banner", "dialog", "consent"])
    text = ("We and our partners use cookies and similar technologies to store and access information "
            "on your device, to personalise content and ads and to analyse our traffic.")
    if kind == "dialog":
        return f'<div role="dialog" aria-label="Privacy"><p>{text}</p><button>Accept all</button><button>Manage options</button></div>'
    if kind == "consent":
        return f'<div id="consent-overlay" class="gdpr"><div class="inner"><p>{text}</p><a href="/privacy">Privacy policy</a></div></div>'
    return f'<div class="cookie-banner"><p>{text}</p><button>OK</button></div>'


def comments(rng, n=3):
    items = "".join(f'<li class="comment"><div class="comment-author">reader{rng.randint(1, 999)}</div>'
                    f'<div class="comment-content"><p>{E(c)}</p></div></li>' for c in rng.sample(COMMENTS, n))
    return f'<section id="comments" class="comments-area"><h2>{n} comments</h2><ol class="comment-list">{items}</ol></section>'


def footer(site):
    return (f'<footer class="site-footer"><p>\u00a9 2027 {E(site)}. All rights reserved.</p><ul>'
            '<li><a href="/about">About us</a></li><li><a href="/contact">Contact</a></li>'
            '<li><a href="/privacy">Privacy</a></li><li><a href="/imprint">Imprint</a></li></ul></footer>')


def scripts():
    return ('<script>window.dataLayer=window.dataLayer||[];function gtag(){dataLayer.push(arguments)}</script>'
            '<script src="/assets/app.js" defer></script>')


def head(title, site, extra=""):
    return (f'<head><meta charset="utf-8"><title>{E(title)} | {E(site)}</title>'
            f'<meta name="viewport" content="width=device-width"><link rel="stylesheet" href="/style.css">'
            f'{extra}</head>')


def json_ld(title, date, site):
    data = {"@context": "https://schema.org", "@graph": [
        {"@type": "WebSite", "name": site, "url": "https://news.example/"},
        {"@type": "NewsArticle", "headline": title, "datePublished": date,
         "publisher": {"@type": "Organization", "name": site}}]}
    return f'<script type="application/ld+json">{json.dumps(data)}</script>'


# --- page shapes -------------------------------------------------------------------------------

def blog_platform(a, rng):
    slug, title, paras = a
    site = "Notes from the Kitchen Table"
    return f'''<!DOCTYPE html><html lang="en-US">{head(title, site, '<meta name="generator" content="a blog platform">')}
<body class="post-template-default single single-post">
<div id="page" class="site"><header id="masthead" class="site-header"><div class="site-branding"><p class="site-title"><a href="/">{site}</a></p>
<p class="site-description">Thoughts on food, work and everything else</p></div>{nav(rng, "main-navigation")}</header>
<div id="content" class="site-content"><div id="primary" class="content-area"><main id="main" class="site-main">
<article id="post-{rng.randint(100, 999)}" class="post type-post status-publish hentry">
<header class="entry-header"><h1 class="entry-title">{E(title)}</h1><div class="entry-meta"><span class="posted-on">Posted on <time class="entry-date published" datetime="2027-02-1{rng.randint(0, 9)}T08:00:00+00:00">February 2027</time></span> <span class="byline">by <a href="/author/kim">Kim</a></span></div></header>
<div class="entry-content">
{paragraphs_html(paras)}
<div class="sharedaddy sd-sharing-enabled"><h3 class="sd-title">Share this:</h3><ul><li><a href="/share/tw">Twitter</a></li><li><a href="/share/fb">Facebook</a></li><li><a href="/share/mail">Email</a></li></ul></div>
<div class="wp-block-related"><h3>Like this:</h3><p><a href="/like">Like</a> Loading...</p></div>
</div>
<footer class="entry-footer"><span class="cat-links">Posted in <a href="/cat/life">Life</a></span> <span class="tags-links">Tagged <a href="/tag/a">baking</a>, <a href="/tag/b">notes</a></span></footer>
</article>
<nav class="navigation post-navigation"><div class="nav-previous"><a href="/prev">Previous post</a></div><div class="nav-next"><a href="/next">Next post</a></div></nav>
{comments(rng)}
</main></div>
<aside id="secondary" class="widget-area"><section class="widget widget_recent_entries"><h2 class="widget-title">Recent Posts</h2><ul>{headline_list(rng)}</ul></section>
<section class="widget widget_archive"><h2 class="widget-title">Archives</h2><ul><li><a href="/2027/02">February 2027</a></li><li><a href="/2027/01">January 2027</a></li></ul></section></aside>
</div>{footer(site)}</div>{scripts()}</body></html>'''


def news_json_ld(a, rng):
    slug, title, paras = a
    site = "The Daily Ledger"
    date = f"2027-03-0{rng.randint(1, 9)}T0{rng.randint(0, 9)}:30:00Z"
    extra = (f'<meta property="og:title" content="{E(title)}"><meta property="og:site_name" content="{site}">'
             f'<meta property="og:url" content="https://ledger.example/news/{slug}">'
             f'<meta property="article:published_time" content="{date}">{json_ld(title, date, site)}')
    body = paragraphs_html(paras)
    parts = body.split("\n")
    mid = len(parts) // 2
    parts.insert(mid, related(rng))
    if rng.random() < 0.5:
        parts.insert(mid + 2, newsletter_box())
    return f'''<!DOCTYPE html><html lang="en">{head(title, site, extra)}
<body>{cookie_banner(rng)}
<header class="masthead"><a class="logo" href="/">{site}</a>{nav(rng)}<a class="subscribe-button" href="/subscribe">Subscribe</a></header>
<div class="breadcrumbs"><a href="/">Home</a> &gt; <a href="/news">News</a></div>
<main><article class="article">
<div class="article-header"><h1 class="headline">{E(title)}</h1><p class="byline">By <a href="/staff/ruth">Ruth Adler</a>, Economics correspondent</p><time datetime="{date}">{date[:10]}</time></div>
<figure class="lead-image"><img src="/img/{slug}.jpg" alt=""><figcaption>Photograph: Agency</figcaption></figure>
<div class="article-body">
{chr(10).join(parts)}
</div>
<div class="article-tags"><a href="/topic/a">Economy</a><a href="/topic/b">Local</a></div>
</article>
{most_read(rng)}
</main>{footer(site)}{scripts()}</body></html>'''


def amp(a, rng):
    slug, title, paras = a
    site = "Coast News"
    extra = (f'<link rel="canonical" href="https://coast.example/{slug}.html"><script async src="https://cdn.ampproject.org/v0.js"></script>'
             '<style amp-custom>body{font-family:sans-serif}.ad{margin:1em}</style><style amp-boilerplate>body{visibility:hidden}</style>'
             f'{json_ld(title, "2027-02-20T10:00:00Z", site)}')
    body = paragraphs_html(paras).split("\n")
    body.insert(2, '<amp-ad width="300" height="250" type="doubleclick" data-slot="/1/ad"><div placeholder>Advertisement</div></amp-ad>')
    return f'''<!DOCTYPE html><html \u26a1 lang="en">{head(title, site, extra)}
<body><amp-sidebar id="sidebar" layout="nodisplay"><ul>{headline_list(rng)}</ul></amp-sidebar>
<header class="amp-header"><button on="tap:sidebar.toggle">Menu</button><a href="/">{site}</a></header>
<article class="amp-article"><h1>{E(title)}</h1><div class="amp-meta"><span class="author">Coast News staff</span></div>
<amp-img src="/img/{slug}.jpg" width="800" height="450" layout="responsive"></amp-img>
{chr(10).join(body)}
</article>
<div class="amp-related"><h2>More from {site}</h2><ul>{headline_list(rng, 4)}</ul></div>
<footer class="amp-footer"><p>\u00a9 {site}</p><a href="#top">Back to top</a></footer>
<amp-analytics type="gtag"><script type="application/json">{{"vars":{{"gtag_id":"X"}}}}</script></amp-analytics></body></html>'''


def newsletter(a, rng):
    slug, title, paras = a
    site = "The Long Read Letter"
    return f'''<!DOCTYPE html><html lang="en">{head(title, site, f'<meta property="og:title" content="{E(title)}"><meta property="og:site_name" content="{site}">')}
<body><div class="main-menu"><a href="/">{site}</a><a href="/archive">Archive</a><a href="/about">About</a><button class="subscribe-btn">Subscribe</button><a href="/login">Sign in</a></div>
<div class="single-post-container"><div class="container"><div class="single-post"><article class="typography newsletter-post post">
<div class="post-header"><h1 class="post-title">{E(title)}</h1><h3 class="subtitle">Issue {rng.randint(10, 99)}</h3>
<div class="post-meta"><a href="/profile/kim">Kim Sato</a><div class="post-date">Feb {rng.randint(1, 28)}, 2027</div></div>
<div class="post-ufi"><a href="/like">12</a><a href="/comments">4</a><a href="/share">Share</a></div></div>
<div class="available-content"><div class="body markup" dir="auto">
{paragraphs_html(paras)}
</div></div>
<div class="subscription-widget-wrap"><div class="subscription-widget"><p class="subscription-widget-title">Thanks for reading! Subscribe for free to receive new posts and support my work.</p><form class="subscribe-form"><input type="email"><button>Subscribe</button></form></div></div>
<div class="post-footer"><a href="/share">Share</a><a href="/restack">Restack</a></div>
</article></div>
<div class="comments-page">{comments(rng, 2)}</div></div></div>
<div class="footer-wrap"><p>\u00a9 2027 Kim Sato</p><p>Start writing today, with a free newsletter of your own.</p></div>{scripts()}</body></html>'''


def div_soup(a, rng):
    slug, title, paras = a
    site = "Regional Observer"
    body = []
    for para in paras:
        if para.startswith("## "):
            body.append(f'<div class="txt-sub"><b>{E(para[3:])}</b></div>')
        else:
            # Some sites put two paragraphs in one div, separated by line breaks.
            body.append(f'<div class="txt">{E(para)}</div>' if rng.random() < 0.7 else f'<div class="txt">{E(para)}<br><br></div>')
    return f'''<html><head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"><title>{E(title)} - {site}</title></head>
<body><div id="wrap"><div id="top"><div class="logo">{site}</div><div class="topmenu">{" | ".join(f'<a href="/{l}">{l}</a>' for l in rng.sample(LOREM_LINKS, 7))}</div></div>
<div id="cols"><div id="left"><div class="box"><div class="boxtitle">Sections</div>{"".join(f'<div><a href="/{l}">{l}</a></div>' for l in LOREM_LINKS)}</div></div>
<div id="center"><div class="title">{E(title)}</div><div class="date">Updated 14.02.2027 09:12</div>
<div id="text">{"".join(body)}</div>
<div class="print"><a href="#print">Print</a> | <a href="#mail">Send</a></div></div>
<div id="right"><div class="box"><div class="boxtitle">Latest</div>{"".join(f'<div><a href="/s{i}">{E(h)}</a></div>' for i, h in enumerate(rng.sample(HEADLINES, 6)))}</div></div></div>
<div id="bottom">\u00a9 {site} 2027 | <a href="/imprint">Imprint</a></div></div></body></html>'''


def live_blog(a, rng):
    slug, title, paras = a
    site = "Evening Wire"
    entries = []
    for i, para in enumerate(reversed([p for p in paras if not p.startswith("## ")])):
        entries.append(f'<div class="live-entry" id="entry-{i}"><div class="live-entry-meta"><time datetime="2027-03-02T1{i}:0{i}:00Z">1{i}:0{i}</time></div>'
                       f'<div class="live-entry-body"><p>{E(para)}</p></div>'
                       f'<div class="live-entry-share"><a href="#entry-{i}">Link to this post</a></div></div>')
    key = "".join(f'<li><a href="#entry-{i}">{E(p[:60])}</a></li>' for i, p in enumerate(paras[:3]) if not p.startswith("## "))
    extra = f'<meta property="og:title" content="{E(title)} \u2013 live"><script type="application/ld+json">{json.dumps({"@type": "LiveBlogPosting", "headline": title, "datePublished": "2027-03-02T10:00:00Z"})}</script>'
    return f'''<!DOCTYPE html><html lang="en-GB">{head(title + " – live", site, extra)}
<body>{cookie_banner(rng)}<header>{nav(rng)}</header>
<main><div class="live-header"><span class="live-badge">Live</span><h1>{E(title)} \u2013 live</h1></div>
<div class="key-events"><h2>Key events</h2><ul>{key}</ul></div>
<div class="live-blog-body">{"".join(entries)}</div>
<button class="load-more">Load earlier updates</button></main>
{most_read(rng)}{footer(site)}{scripts()}</body></html>'''


def table_layout(a, rng):
    slug, title, paras = a
    site = "Valley Gazette"
    return f'''<html><head><title>{site} :: {E(title)}</title></head><body bgcolor="#ffffff">
<table width="100%"><tr><td colspan="3" class="header"><font size="5">{site}</font></td></tr>
<tr><td width="150" valign="top" class="menu">{"<br>".join(f'<a href="/{l}">{l}</a>' for l in LOREM_LINKS)}</td>
<td valign="top"><font size="4"><b>{E(title)}</b></font><br><i>Posted 2027-02-02</i>
{paragraphs_html(paras, p="p", h="h3")}
</td><td width="160" valign="top" class="ads"><a href="/ad1">Buy tickets now</a><br><a href="/ad2">Cheap flights</a></td></tr>
<tr><td colspan="3" align="center"><small>Copyright {site}. <a href="/contact">Contact the webmaster</a></small></td></tr></table></body></html>'''


def medium_like(a, rng):
    slug, title, paras = a
    site = "Engineering at Somewhere"
    ps = []
    for i, para in enumerate(paras):
        if para.startswith("## "):
            ps.append(f'<h2 id="h{i}" class="pw-post-body-paragraph kx ky">{E(para[3:])}</h2>')
        else:
            ps.append(f'<p id="p{i}" class="pw-post-body-paragraph kx ky kz la lb">{E(para)}</p>')
    return f'''<!DOCTYPE html><html lang="en">{head(title, site, f'<meta property="og:title" content="{E(title)}"><meta property="og:site_name" content="{site}"><meta property="article:published_time" content="2027-01-2{rng.randint(0, 9)}T12:00:00.123Z">')}
<body><div id="root"><div class="a b c"><div class="ab ac"><div class="l"><a href="/">Home</a></div><div class="m"><a href="/signin">Sign in</a><a href="/get-started">Get started</a></div></div>
<article><div class="l"><div class="ab cb"><section><div class="fr fs"><div class="ab ca"><div class="ch bg ew ex ey ez">
<div><h1 class="pw-post-title">{E(title)}</h1><div class="pw-author"><a href="/@dev">Dev Team</a> \u00b7 <span>6 min read</span></div></div>
{"".join(ps)}
</div></div></div></section></div></article>
<div class="clap-bar"><button>Clap</button><span>1.2K</span><button>Respond</button></div>
<div class="more-from"><h2>More from {site}</h2>{"".join(f'<div class="card"><a href="/p{i}"><h3>{E(h)}</h3></a><p>{rng.randint(3, 12)} min read</p></div>' for i, h in enumerate(rng.sample(HEADLINES, 4)))}</div>
</div></div>{scripts()}</body></html>'''


def press_release(a, rng):
    slug, title, paras = a
    site = "City of Elmford"
    return f'''<!DOCTYPE html><html lang="en">{head(title, site)}
<body><a class="skip-link" href="#main">Skip to main content</a><div class="region-header">{nav(rng, "menu--main")}<form role="search"><input type="search"></form></div>
<div class="layout-container"><div class="sidebar-first"><nav class="menu--sidebar"><h2>In this section</h2><ul>{headline_list(rng, 6)}</ul></nav></div>
<main id="main"><div class="node node--type-press-release"><h1 class="page-title"><span>{E(title)}</span></h1>
<div class="field field--name-field-date"><time datetime="2027-02-0{rng.randint(1, 9)}T12:00:00Z">February 2027</time></div>
<div class="field field--name-body field-item">{paragraphs_html(paras)}
<p><strong>Media contact:</strong> press office, telephone 555 0100</p></div>
<div class="field field--name-field-topics"><a href="/topics/transport">Transport</a>, <a href="/topics/environment">Environment</a></div></div></main></div>
<div class="feedback-block"><p>Was this page helpful?</p><button>Yes</button><button>No</button></div>{footer(site)}</body></html>'''


def magazine_many_sections(a, rng):
    slug, title, paras = a
    site = "Field & Forum"
    sections = []
    chunk = []
    for para in paras:
        if para.startswith("## ") and chunk:
            sections.append(chunk)
            chunk = []
        chunk.append(para)
    sections.append(chunk)
    html_sections = []
    for i, s in enumerate(sections):
        html_sections.append(f'<section class="story-section">{paragraphs_html(s)}</section>')
        if i == 0:
            html_sections.append(f'<div class="ad-slot ad-container"><span>Advertisement</span></div>')
            html_sections.append(f'<aside class="pull-quote"><blockquote>{E(paras[0][:80])}</blockquote></aside>')
    return f'''<!DOCTYPE html><html lang="en-US">{head(title, site, f'<meta property="og:site_name" content="{site}">')}
<body>{cookie_banner(rng)}<header class="site-header"><div class="logo">{site}</div>{nav(rng)}</header>
<div class="paywall-banner">You have 3 free articles left this month. <a href="/subscribe">Subscribe</a></div>
<main class="main-content"><div class="story-wrapper"><h1 class="story-title">{E(title)}</h1><p class="dek">A report from our correspondent</p>
{"".join(html_sections)}
<div class="author-bio"><p>Our correspondent writes about cities, transport and the places in between, and has done so for twenty years.</p></div></div>
{related(rng)}</main>{newsletter_box()}{footer(site)}{scripts()}</body></html>'''


def list_article(a, rng):
    slug, title, paras = a
    site = "How It Works"
    items = "".join(f"<li><p>{E(p)}</p></li>" for p in paras if not p.startswith("## "))
    return f'''<!DOCTYPE html><html lang="en">{head(title, site)}
<body><header>{nav(rng)}</header><div class="container"><div class="content-main"><article class="post-content">
<h1>{E(title)}</h1><p class="intro">{E(paras[0])}</p><ol class="steps">{items}</ol></article>
<div class="social-share"><a href="/tw">Tweet</a><a href="/fb">Share</a></div>
{comments(rng, 2)}</div><div class="sidebar">{most_read(rng)}{newsletter_box()}</div></div>{footer(site)}</body></html>'''


def latin1_portal(a, rng):
    slug, title, paras = a
    site = "Portal Norte"
    return f'''<html><head><meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1"><title>{E(title)} - {site}</title></head>
<body><div id="header"><h2>{site}</h2><div id="menu">{" ".join(f'<a href="/{l}">{l}</a>' for l in rng.sample(LOREM_LINKS, 6))}</div></div>
<div id="conteudo"><h1>{E(title)}</h1><div class="data">02/02/2027 - 10h00</div>
<div class="materia">{paragraphs_html(paras)}</div>
<div class="veja-tambem"><b>See also</b><ul>{headline_list(rng, 4)}</ul></div></div>
<div id="rodape">{site} \u00a9 2027 - Caf\u00e9 & not\u00edcias</div></body></html>'''


def block_news(a, rng):
    """A modern news site: every paragraph in a block of its own, ads and teasers between."""
    slug, title, paras = a
    site = "Metro Today"
    blocks = []
    for i, para in enumerate(paras):
        inner = f"<h2>{E(para[3:])}</h2>" if para.startswith("## ") else f"<p>{E(para)}</p>"
        blocks.append(f'<div class="article-body__block" data-block="{i}">{inner}</div>')
        if i % 2 == 1:
            blocks.append(f'<div class="article-body__ad"><div id="ad-{i}" class="ad-slot"></div></div>')
        if i == 2:
            blocks.append(f'<div class="inline-teaser"><a href="/t"><span>Read also</span> {E(rng.choice(HEADLINES))}</a></div>')
    extra = f'<meta property="og:title" content="{E(title)}"><meta property="og:site_name" content="{site}">{json_ld(title, "2027-03-01T07:00:00+01:00", site)}'
    return f'''<!DOCTYPE html><html lang="en">{head(title, site, extra)}
<body>{cookie_banner(rng)}<div id="app"><div class="header-wrapper">{nav(rng)}</div>
<div class="page"><div class="article-wrapper"><div class="article-header"><h1>{E(title)}</h1><div class="article-meta">By Metro reporters</div></div>
<div class="article-body">{"".join(blocks)}</div></div>
<div class="rail">{most_read(rng)}<div class="rail-promo"><p>Download our app for breaking news alerts, live scores and the daily puzzle.</p></div></div></div>
{footer(site)}</div>{scripts()}</body></html>'''


def long_comments(a, rng):
    """A short post under a comment thread longer than itself."""
    slug, title, paras = a
    site = "Open Forum Blog"
    thread = []
    for i in range(8):
        text = " ".join(rng.sample(COMMENTS, 3)) + " " + rng.choice(paras[1:]).split(". ")[0] + ", or so they say."
        thread.append(f'<div class="comment" id="c{i}"><div class="comment-meta">user{i} wrote:</div><div class="comment-body"><p>{E(text)}</p></div></div>')
    return f'''<!DOCTYPE html><html lang="en">{head(title, site)}
<body><div class="topbar">{nav(rng)}</div><div class="wrapper"><div class="post">
<h1>{E(title)}</h1><div class="post-body">{paragraphs_html(paras[:4])}</div></div>
<div class="discussion"><h3>Discussion ({len(thread)})</h3>{"".join(thread)}</div></div>{footer(site)}</body></html>'''


def ticker(a, rng):
    """Short one-sentence paragraphs, as wire services and tickers write."""
    slug, title, paras = a
    site = "Wire Desk"
    sentences = [s.strip() + ("" if s.strip().endswith(".") else ".") for p in paras if not p.startswith("## ")
                 for s in p.split(". ") if s.strip()]
    return f'''<!DOCTYPE html><html lang="en">{head(title, site, f'<meta property="article:published_time" content="2027-03-02T12:00:00Z">')}
<body><header>{nav(rng)}</header><main><div class="story"><h1>{E(title)}</h1><p class="dateline">WIRE DESK, March 2</p>
<div class="story-text">{"".join(f"<p>{E(s)}</p>" for s in sentences)}</div>
<p class="credit">Reporting by the Wire Desk; editing by the night team.</p></div>
<div class="more-headlines"><h2>More headlines</h2><ul>{headline_list(rng, 6)}</ul></div></main>{footer(site)}</body></html>'''


SHAPES = [blog_platform, news_json_ld, amp, newsletter, div_soup, live_blog, table_layout, medium_like,
          press_release, magazine_many_sections, list_article, latin1_portal, block_news, long_comments,
          ticker]


def shown_text(shape, paras):
    """The article's paragraphs as the page shows them."""
    if shape is long_comments:
        return paras[:4]
    without_headings = [p for p in paras if not p.startswith("## ")]
    if shape is list_article:
        return [paras[0]] + without_headings
    if shape in (live_blog, ticker):
        return without_headings
    return paras


def main(out):
    out.mkdir(parents=True, exist_ok=True)
    for old in out.glob("*.html"):
        old.unlink()
    rng = random.Random(20270302)
    count = 0
    truth = {}
    for s, shape in enumerate(SHAPES):
        for k in range(3):
            article = ARTICLES[(s * 3 + k * 7) % len(ARTICLES)]
            page = shape(article, rng)
            encoding = "iso-8859-1" if shape is latin1_portal else "utf-8"
            data = page.encode(encoding, errors="xmlcharrefreplace")
            name = f"{shape.__name__}-{article[0]}.html"
            (out / name).write_bytes(data)
            truth[name] = "\n\n".join(p.removeprefix("## ") for p in shown_text(shape, article[2]))
            count += 1
    # What a careful human would keep of each page: the article's own paragraphs.
    (out / "truth.json").write_text(json.dumps(truth, indent=1, ensure_ascii=False) + "\n")
    print(f"wrote {count} pages to {out}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_corpus.py FOLDER")
    main(Path(sys.argv[1]))
