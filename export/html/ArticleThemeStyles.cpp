/*
 * Builds an article page's style sheet as one string from a theme's settings. A switch turns the
 * theme into a small record of CSS fragments, which are then written out in cascade order: custom
 * properties with the light colours, dark colour overrides, shared rules, and last the theme's own
 * rules. The shared rules take their colours from custom properties, so switching between light
 * and dark only swaps property values. Contributor styles are a separate string that relies on the
 * same colour properties. Several class names and widths here are also used by the page script and
 * have to change in both places.
 */
#include "export/html/ArticleThemeStyles.h"

namespace lumivarka::HTMLExporter {

using namespace Qt::StringLiterals;

namespace {

// Settings that set one theme's sheet apart from another's. Lengths and font lists are kept as
// finished CSS text, units included, because they are pasted into the sheet without parsing or
// checking. A string left unset stays empty, which is harmless only where the code tests for it,
// as it does for breakout.
struct Theme {
    // Picks the colour family for both the light and the dark palette. Only the warm family
    // defines --gold, so a theme whose rules read that property must set this.
    bool warm = false;
    // Becomes --body-font, which the shared body rule reads. It must be a valid font-family list
    // without a closing semicolon, since the semicolon is added when the sheet is put together.
    QString bodyFont;
    // Becomes --measure, the limit for the text column. The values are in rem, so they follow the
    // root font size and not fontSize, which is applied to the body element: with a 16px root,
    // 43rem is 688px whatever the body size.
    QString measure;
    // Becomes --breakout, the widest a figure may grow beyond the text column. A theme whose extra
    // rules read the property has to set it, otherwise their width declaration has no valid value
    // and the figure falls back to automatic width.
    QString breakout; // empty: none
    // Fills %1 in the shared rules. On screens up to 640px wide a media rule replaces it with
    // 16.5px, unless the theme's own rules set another size there, as journal does with 17.5px.
    QString fontSize;
    // Fills %2 in the shared rules. The bar is fixed over the page, and jump targets keep a fixed
    // 68px scroll margin: a 52px bar leaves 16px of air above the target, a 54px bar 14px. A bar
    // taller than the margin would cover the heading a link jumps to.
    QString topbarHeight;
    // Fills %3, the corner radius of images and embeds inside figures. Cards, popovers and buttons
    // have their own fixed radii and do not follow it.
    QString radius;
    QString titleRule;
    QString headingRules;
    QString frameRules;
    // Appended last and never passed through arg, so per cent signs in it are plain text. At equal
    // specificity these rules win over the shared ones because they come later.
    QString extraRules;
};

// Shared by feature, standard and paper. The browser takes the first family it has, so the order
// is the preference and the generic family at the end is the fallback.
const QString articleSans = uR"("Avenir Next", "Avenir", "Nunito Sans", "Segoe UI", system-ui, sans-serif)"_s;
// Body text of the margin theme only; its headings set no family of their own and inherit this
// one, in italics for the title and the two upper levels.
const QString articleSerif = uR"("New York", "Iowan Old Style", "Palatino", Georgia, serif)"_s;
// Running text of the journal theme, which pairs it with systemSans for headings and apparatus.
const QString systemSerif = uR"(ui-serif, "New York", Charter, "Iowan Old Style", Georgia, "Times New Roman", serif)"_s;
// Reaches the page as --sans, a property only the journal rules define, so rules shared by all
// themes cannot rely on it.
const QString systemSans = uR"(ui-sans-serif, -apple-system, "SF Pro Text", "Helvetica Neue", system-ui, sans-serif)"_s;

// Returns bare declarations without a selector, each closed by a semicolon, so the caller can wrap
// them in any block and go on adding properties. The light and dark sets of one family must name
// the same properties: the dark blocks are laid over the light values in :root, so a name missing
// from the dark set would keep its light colour on a dark page.
QString palette(bool warm, bool dark)
{
    // Cool light colours. Neither cool set has --gold, so rules reading it belong only in a theme
    // with warm set.
    if (!warm && !dark)
        return u"--paper:#FFFFFF;--paper-2:#F6F7F9;--ink:#1A1C1F;--ink-soft:#43474D;--muted:#6B7178;--faint:#9AA0A8;--rule:#E6E8EC;--rule-soft:#F0F1F4;--accent:#2A5C8A;--accent-2:#1E456B;--accent-tint:#EAF1F8;--card:#FFFFFF;--shadow:0 1px 2px rgba(20,24,30,.04),0 8px 28px -14px rgba(20,24,30,.2);--shadow-pop:0 2px 8px rgba(20,24,30,.08),0 18px 50px -18px rgba(20,24,30,.28);"_s;
    // The cool light case has already returned, so this test alone singles out cool and dark. The
    // shadows use higher opacities than the light set because a faint shadow would vanish on dark
    // paper.
    if (!warm)
        return u"--paper:#15171C;--paper-2:#1C1F26;--ink:#ECEDF0;--ink-soft:#C3C6CC;--muted:#8C929B;--faint:#666B73;--rule:#2A2E36;--rule-soft:#21242B;--accent:#7FB2E5;--accent-2:#A2C9F0;--accent-tint:#172430;--card:#1B1E24;--shadow:0 1px 2px rgba(0,0,0,.3),0 8px 28px -14px rgba(0,0,0,.6);--shadow-pop:0 2px 8px rgba(0,0,0,.35),0 18px 50px -18px rgba(0,0,0,.7);"_s;
    // Only the warm family is left from here on. This set adds --gold to the names of the cool
    // sets.
    if (!dark)
        return u"--paper:#FBFAF7;--paper-2:#F3F1EB;--ink:#1A1916;--ink-soft:#43413B;--muted:#767469;--faint:#9C9A8E;--rule:#E4E1D7;--rule-soft:#EEEBE3;--accent:#0F6E74;--accent-2:#0B5358;--accent-tint:#E5F0F0;--gold:#9A7B3F;--card:#FFFFFF;--shadow:0 1px 2px rgba(26,25,22,.04),0 8px 28px -12px rgba(26,25,22,.22);--shadow-pop:0 2px 6px rgba(26,25,22,.08),0 18px 50px -16px rgba(26,25,22,.32);"_s;
    // Warm and dark, the one combination left. It repeats --gold in a lighter tone, since the
    // light value would otherwise show through from :root.
    return u"--paper:#141412;--paper-2:#1C1B18;--ink:#ECEAE2;--ink-soft:#C7C4BA;--muted:#918E83;--faint:#6E6B62;--rule:#2C2A26;--rule-soft:#232220;--accent:#6FC9CF;--accent-2:#8FD9DE;--accent-tint:#16302F;--gold:#C9A865;--card:#1B1A17;--shadow:0 1px 2px rgba(0,0,0,.3),0 8px 28px -12px rgba(0,0,0,.6);--shadow-pop:0 2px 6px rgba(0,0,0,.35),0 18px 50px -16px rgba(0,0,0,.7);"_s;
}

// Rule groups every article sheet shares; %1 body font size, %2 top bar
// height, %3 figure corner radius.
const QString commonRules = uR"(*{box-sizing:border-box}
html{scroll-behavior:smooth}
@media (prefers-reduced-motion: reduce){html{scroll-behavior:auto}}
body{margin:0;background:var(--paper);color:var(--ink);font-family:var(--body-font);font-size:%1;line-height:var(--line-height);-webkit-font-smoothing:antialiased;text-rendering:optimizeLegibility;transition:background .4s ease,color .4s ease}
.progress{position:fixed;top:0;left:0;right:0;height:2px;z-index:60}
.progress-bar{height:100%;width:0;background:var(--accent);transition:width .1s linear}
.topbar{position:fixed;top:0;left:0;right:0;z-index:50;height:%2;display:flex;align-items:center;justify-content:space-between;gap:1rem;padding:0 clamp(1rem,4vw,2.5rem);background:color-mix(in srgb,var(--paper) 85%,transparent);backdrop-filter:saturate(180%) blur(14px);-webkit-backdrop-filter:saturate(180%) blur(14px);border-bottom:1px solid transparent;transform:translateY(-100%);opacity:0;pointer-events:none;transition:transform .35s,opacity .35s,border-color .35s}
.topbar.show{transform:none;opacity:1;pointer-events:auto;border-bottom-color:var(--rule)}
.running-title{font-size:13px;font-weight:600;color:var(--ink-soft);white-space:nowrap;overflow:hidden;text-overflow:ellipsis;min-width:0}
.title-nav{position:relative;min-width:0;max-width:max-content}
.title-nav button.running-title{border:0;background:none;padding:0;cursor:pointer;font:inherit;font-size:13px;font-weight:600;color:var(--ink-soft)}
.title-nav button.running-title:hover,.title-nav button.running-title[aria-expanded="true"]{color:var(--ink)}
.title-nav.static{pointer-events:none}
.title-nav.static button.running-title{cursor:default}
.title-toc{position:absolute;top:calc(100% + 8px);left:0;width:min(21rem,82vw);max-height:min(24rem,66vh);overflow-y:auto;background:var(--card);border:1px solid var(--rule);border-radius:12px;box-shadow:var(--shadow-pop);padding:.4rem;animation:lv-drop .16s ease}
@keyframes lv-drop{from{opacity:0;transform:translateY(-4px)}to{opacity:1;transform:none}}
.title-toc ul{list-style:none;margin:0;padding:0}
.title-toc a{display:block;font-size:13px;padding:.35rem .6rem;border-radius:7px;color:var(--ink-soft);text-decoration:none;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;border:0}
.title-toc li.lvl-2 a{padding-left:1.6rem;font-size:12.5px;color:var(--muted)}
.title-toc a:hover{background:var(--paper-2)}
.title-toc a.active{color:var(--accent);font-weight:600}
.toc-num{font-weight:700;color:var(--accent);font-variant-numeric:tabular-nums;margin-right:.5em}
.tools{display:flex;gap:.25rem}
.iconbtn{display:grid;place-items:center;width:36px;height:36px;border-radius:9px;border:1px solid transparent;background:transparent;color:var(--muted);cursor:pointer}
.iconbtn:hover{background:var(--paper-2);border-color:var(--rule)}
.iconbtn svg,.fab svg{width:18px;height:18px}
.titleblock{margin:0 0 3rem;padding:0 0 2rem;border-bottom:1px solid var(--rule)}
.logo{display:block;height:40px;width:auto;max-width:50%;margin:0 0 1.25rem}
.logo-dark{display:none}
html[data-theme="dark"] .logo-light{display:none}
html[data-theme="dark"] .logo-dark{display:block}
@media (prefers-color-scheme: dark){html:not([data-theme="light"]) .logo-light{display:none}html:not([data-theme="light"]) .logo-dark{display:block}}
.preprint-notice{font-size:.72rem;letter-spacing:.14em;text-transform:uppercase;color:var(--muted);margin:0 0 .6rem}
.kicker{font-size:11.5px;font-weight:700;text-transform:uppercase;letter-spacing:.16em;color:var(--accent);margin:0 0 .8rem}
h1.title{margin:0 0 .6rem;line-height:1.15}
.subtitle{font-size:1.15rem;color:var(--ink-soft);margin:0 0 1.2rem}
.authors{display:flex;flex-wrap:wrap;gap:.2rem .9rem;margin:1rem 0 .4rem}
.author{font-weight:600}
.author sup{color:var(--accent);font-weight:600;margin-left:.1em}
.corr{color:var(--accent);text-decoration:none;border:0;margin-left:.25em}
.orcid{display:inline-block;border:0;margin-left:.25em;vertical-align:-2px}
.orcid svg{width:14px;height:14px;transition:transform .15s}
.orcid:hover svg{transform:scale(1.15)}
.affiliations,.author-notes{font-size:13px;color:var(--muted);margin:.3rem 0}
.affiliations sup{margin-right:.25em}
.author-notes .who{font-weight:600;margin-right:.5em}
.meta-row{display:flex;flex-wrap:wrap;gap:.8rem 1.6rem;margin:1.4rem 0 0;padding:1rem 0 0;border-top:1px solid var(--rule);font-size:13px}
.meta{display:flex;flex-direction:column}
.meta .label{font-size:10px;font-weight:700;text-transform:uppercase;letter-spacing:.08em;color:var(--faint)}
.abstract{margin:1.6rem 0 0}
.block-title{font-size:11px;font-weight:700;text-transform:uppercase;letter-spacing:.12em;color:var(--accent);margin:0 0 .4rem}
.keywords{margin:1.2rem 0 0}
.kw-list{display:flex;flex-wrap:wrap;gap:.4rem}
.kw{font-size:12.5px;padding:.15rem .6rem;border-radius:99px;background:var(--paper-2);border:1px solid var(--rule)}
.front-matter{margin:0 0 3rem;padding:0 0 2.2rem;border-bottom:1px solid var(--rule)}
.front-matter > :last-child{margin-bottom:0}
.float-list{margin:0 0 1.6rem}
.float-list ul,.toc-inline ul{list-style:none;margin:0;padding:0}
.float-list a{display:block;border:0;padding:.15rem 0;color:var(--ink-soft);font-size:14px}
.fl-num{font-weight:700;color:var(--accent);font-variant-numeric:tabular-nums}
.fl-cap{color:var(--muted)}
.toc-title{font-size:10.5px;font-weight:700;text-transform:uppercase;letter-spacing:.12em;color:var(--faint);margin:0 0 .5rem}
.toc-inline a{display:block;font-size:14px;padding:.15rem 0;color:var(--ink-soft);border:0}
.toc-inline li.lvl-2 a{padding-left:1.1rem;font-size:13.5px;color:var(--muted)}
.toc-inline a:hover,.toc-inline a.active{color:var(--accent)}
.body{counter-reset:h1}
.body h1{counter-reset:h2}
.body h2{counter-reset:h3}
[id]{scroll-margin-top:68px}
.body h1,.body h2,.body h3{position:relative;scroll-margin-top:68px;line-height:1.25}
.numbered .body h1:not(.unnumbered)::before{counter-increment:h1;content:counter(h1) "\2002";color:var(--accent)}
.numbered .body h2:not(.unnumbered)::before{counter-increment:h2;content:counter(h1) "." counter(h2) "\2002";color:var(--accent)}
.numbered .body h3:not(.unnumbered)::before{counter-increment:h3;content:counter(h1) "." counter(h2) "." counter(h3) "\2002";color:var(--faint)}
.h2-top .body{counter-reset:h1 h2}
.numbered.h2-top .body h2:not(.unnumbered)::before{content:counter(h2) "\2002"}
.numbered.h2-top .body h3:not(.unnumbered)::before{content:counter(h2) "." counter(h3) "\2002"}
.h2-lead .body{counter-reset:h1 1}
p,li{hyphens:auto;-webkit-hyphens:auto}
p{margin:0 0 1rem}
a{color:var(--accent);text-decoration:none;border-bottom:1px solid color-mix(in srgb,var(--accent) 38%,transparent)}
a:hover{border-bottom-color:var(--accent)}
ul,ol{padding-left:1.35rem}
blockquote{margin:1.6rem 0;padding:0 0 0 1.1rem;border-left:3px solid var(--rule);color:var(--muted)}
blockquote + blockquote{margin-top:-1rem}
blockquote footer.attribution{text-align:right;font-size:.92em}
hr{border:0;border-top:1px solid var(--rule);margin:2.6rem 0}
code{font-family:var(--mono);font-size:.85em;background:var(--paper-2);border:1px solid var(--rule-soft);border-radius:5px;padding:.08em .3em}
pre{background:var(--paper-2);border:1px solid var(--rule);border-radius:10px;padding:1rem 1.2rem;overflow-x:auto;font-size:.82em;line-height:1.55}
pre code{background:none;border:0;padding:0;font-size:1em}
.anchor-link{position:absolute;left:-1.3em;opacity:0;color:var(--faint);border:0;font-weight:400}
h1:hover > .anchor-link,h2:hover > .anchor-link,h3:hover > .anchor-link{opacity:1}
.anchor-link:hover{color:var(--accent)}
figure{margin:2.4rem 0;text-align:center}
figure img,figure embed{max-width:100%;border-radius:%3;border:1px solid var(--rule);background:var(--card)}
.body figure img{cursor:zoom-in}
figcaption{font-size:13px;color:var(--muted);text-align:left;max-width:36rem;margin:.7rem auto 0}
figcaption strong{color:var(--accent)}
figure.equation figcaption{text-align:center}
.table-scroll{overflow-x:auto;scrollbar-width:thin}
table{border-collapse:collapse;font-variant-numeric:tabular-nums;font-size:14px;width:auto;margin:0 auto}
th{font-weight:700;border-bottom:2px solid var(--rule)}
th,td{text-align:left;padding:.45rem .7rem;border-bottom:1px solid var(--rule-soft)}
tbody tr:last-child td{border-bottom:2px solid var(--rule)}
th[style*="right"],td[style*="right"]{text-align:right}
th[style*="center"],td[style*="center"]{text-align:center}
caption{caption-side:bottom;color:var(--muted);font-size:13px;text-align:left}
.lightbox{position:fixed;inset:0;z-index:90;display:grid;place-items:center;padding:clamp(1rem,4vw,3rem);background:rgba(8,9,12,.82);backdrop-filter:blur(12px);-webkit-backdrop-filter:blur(12px);cursor:zoom-out;opacity:0;pointer-events:none;transition:opacity .22s}
.lightbox.show{opacity:1;pointer-events:auto}
.lb-stage{display:grid;gap:.9rem;justify-items:center}
.lb-stage img{max-width:min(92vw,1500px);max-height:84vh;border-radius:10px;box-shadow:0 30px 90px -20px rgba(0,0,0,.7);transform:scale(.965);transition:transform .22s}
.lightbox.show .lb-stage img{transform:none}
.lb-caption{font-size:13.5px;color:#fff;opacity:.78;text-align:center;max-width:64ch}
a.cite{color:var(--accent);font-variant-numeric:tabular-nums;white-space:nowrap;border:0}
.popover{position:absolute;z-index:80;max-width:min(30rem,86vw);width:max-content;background:var(--card);border:1px solid var(--rule);border-radius:12px;box-shadow:var(--shadow-pop);font-size:13.5px;padding:.8rem 1rem;opacity:0;transform:translateY(4px) scale(.985);pointer-events:none;transition:opacity .14s,transform .14s}
.popover.show{opacity:1;transform:none;pointer-events:auto}
.pop-label{font-size:10px;font-weight:700;text-transform:uppercase;letter-spacing:.1em;color:var(--accent);margin:0 0 .4rem}
.pop-ref{position:relative;font-size:13px;padding-left:1.7rem}
.pop-ref::before{content:attr(data-num) ".";position:absolute;left:0;color:var(--accent);font-weight:700}
.pop-ref + .pop-ref{border-top:1px solid var(--rule-soft);margin-top:.5rem;padding-top:.5rem}
.popover img{max-height:45vh}
.popover figure{width:auto;margin:0}
.popover .table-scroll{width:min(27rem,78vw)}
ol.references{list-style:none;counter-reset:ref;padding-left:2.3rem;font-size:15.5px}
ol.references li{counter-increment:ref;position:relative;margin:0 0 .6rem}
ol.references li::before{content:counter(ref) ".";position:absolute;left:-2.3rem;width:1.9rem;text-align:right;color:var(--accent)}
ol.references li:target{background:var(--accent-tint);border-radius:6px}
.fab{position:fixed;right:clamp(1rem,3vw,2rem);bottom:1.4rem;z-index:55;width:44px;height:44px;border-radius:50%;display:grid;place-items:center;background:var(--card);border:1px solid var(--rule);box-shadow:var(--shadow);color:var(--ink-soft);cursor:pointer;opacity:0;transform:translateY(12px);pointer-events:none;transition:opacity .25s,transform .25s}
.fab.show{opacity:1;transform:none;pointer-events:auto}
.body > footer{display:flex;flex-wrap:wrap;gap:.5rem 1rem;margin-top:4rem;padding-top:1rem;border-top:1px solid var(--rule);font-size:12.5px;color:var(--faint)}
@media (max-width: 640px){body{font-size:16.5px}h1.title{font-size:1.85rem}figcaption{max-width:none}}
@media print{.topbar,.progress,.fab,.anchor-link,.lightbox,.toc-inline{display:none !important}.page{max-width:none}body{font-size:11pt}a{color:inherit;border:0}figure{margin-left:0 !important;margin-right:0 !important;width:auto !important}.table-scroll{overflow:visible}}
)"_s;

// Maps a theme to its settings. Members a case does not set keep their defaults: cool colours and
// empty strings. Every case has to supply the font, measure, font size, bar height and radius,
// because those are written into the sheet without a test for emptiness.
Theme themeOf(HTMLExportTheme theme)
{
    Theme t;
    // There is no default label, so compilers that check switches over enumerations can report a
    // new theme without a case. A value matching no case leaves the settings at their defaults,
    // which would produce declarations with nothing after the colon.
    switch (theme) {
    case HTMLExportTheme::journal:
        // Needed by the journal rules below, which read --gold for the progress bar gradient and
        // the corresponding-author mark. No other theme sets this.
        t.warm = true;
        // Serves mainly the running text: the extra rules list headings, captions, tables, the
        // contents column and the author lines and give them --sans instead.
        t.bodyFont = systemSerif;
        // Used as the upper bound of the main grid column, minmax(0,var(--measure)), so the column
        // can shrink below 43rem on narrow windows instead of overflowing.
        t.measure = u"43rem"_s;
        t.fontSize = u"19px"_s;
        t.topbarHeight = u"54px"_s;
        t.radius = u"10px"_s;
        // The first literal stops inside an open :root block so that the font list can be joined
        // in; the second one closes it. Above 1080px the contents sit in a sticky grid column; at
        // or below that width they become a drawer opened by the toggle. The page script closes
        // the drawer after a link click at the same 1080 limit, so the two numbers belong
        // together. Stacking matters as well: the scrim at 65 covers the top bar at 50 but stays
        // under the drawer at 70. Link underlines are background images here, hence the
        // background:none resets for the lists.
        t.extraRules = uR"(:root{--sans:)"_s + systemSans + uR"(}
body{font-feature-settings:"kern" 1,"liga" 1,"onum" 1}
.progress-bar{background:linear-gradient(90deg,var(--accent),var(--gold))}
.topbar{padding:0 clamp(1rem,4vw,3rem);background:color-mix(in srgb,var(--paper) 82%,transparent)}
.kicker{letter-spacing:.18em}
.kicker::after{content:"";display:block;width:2.4rem;height:2px;background:var(--accent);opacity:.55;margin-top:.6rem}
h1.title{font-size:clamp(2.1rem,4.3vw,3.05rem);font-weight:620}
.corr{color:var(--gold)}
.orcid svg{width:15px;height:15px}
.titleblock{border-bottom:0;padding-bottom:0;margin-bottom:3.5rem}
.meta-row{border-bottom:1px solid var(--rule);padding-bottom:1rem}
.topbar,.running-title,h1,h2,h3,h4,figcaption,.meta-row,.toc,table,.float-list,.kicker,.block-title,.authors,.affiliations,.author-notes{font-family:var(--sans)}
.layout{display:grid;grid-template-columns:[gutter-start] minmax(1.2rem,1fr) [main-start] minmax(0,var(--measure)) [main-end toc-start] minmax(0,16rem) [toc-end] minmax(1.2rem,1fr) [gutter-end];column-gap:clamp(1.5rem,4vw,4rem)}
.layout > .article{grid-column:main;padding:clamp(3rem,9vh,7rem) 0 8rem;min-width:0}
.toc{grid-column:toc;position:sticky;top:0;height:100vh;overflow-y:auto;scrollbar-width:thin;padding:clamp(3rem,9vh,7rem) 0 2rem}
.toc ul{list-style:none;margin:0;padding:0}
.toc a{display:block;font-size:13px;padding:.3rem .8rem;border:0;border-left:2px solid var(--rule-soft);color:var(--ink-soft)}
.toc li.lvl-2 a{padding-left:1.9rem}
.toc a.active{color:var(--accent);border-left-color:var(--accent)}
.toc-toggle{left:clamp(1rem,3vw,2.2rem);right:auto;opacity:1;transform:none;pointer-events:auto;display:none}
.fab{right:2.2rem}
.scrim{position:fixed;inset:0;z-index:65;background:rgba(0,0,0,.4);opacity:0;pointer-events:none;transition:opacity .3s}
.scrim.show{opacity:1;pointer-events:auto}
.body h1{font-size:1.62rem;font-weight:640;border-top:1px solid var(--rule);padding-top:1.4rem;scroll-margin-top:70px}
.body > h1:first-child{border-top:0;padding-top:0}
.body h2{font-size:1.24rem}
.body h3{font-size:1.06rem}
p{margin-bottom:1.05rem}
ul,ol{padding-left:1.4rem}
a{border:0;background-image:linear-gradient(var(--accent),var(--accent));background-size:100% 1px;background-position:0 1.08em;background-repeat:no-repeat}
a:hover{background-size:100% 1.5px}
.toc a,.title-toc a,.float-list a,.toc-inline a{background:none}
blockquote{border-left:3px solid var(--accent);color:var(--ink-soft);font-style:italic}
hr{margin:3rem 0}
code{font-size:.86em}
pre{border-radius:12px}
.anchor-link{left:-1.35em;background:none}
figure{margin:2.6rem 0}
figcaption{font-size:13.5px;max-width:34rem}
table{width:100%}
th{border-bottom:1.5px solid var(--ink-soft)}
tbody tr:hover{background:color-mix(in srgb,var(--accent) 5%,transparent)}
a.cite{color:var(--accent-2);background:none}
ol.references{font-size:16px;padding-left:2.4rem}
ol.references li::before{left:-2.4rem}
@media (max-width: 1080px){.layout{grid-template-columns:[gutter-start] minmax(1.2rem,1fr) [main-start] minmax(0,var(--measure)) [main-end] minmax(1.2rem,1fr) [gutter-end]}.toc{position:fixed;left:0;top:0;z-index:70;width:min(82vw,22rem);background:var(--paper);border-right:1px solid var(--rule);box-shadow:var(--shadow-pop);padding:2rem 1rem;transform:translateX(-101%);transition:transform .32s}.toc.open{transform:none}.toc-toggle{display:grid}}
@media (max-width: 640px){body{font-size:17.5px}h1.title{font-size:2rem}}
@media print{.toc,.toc-toggle,.scrim{display:none !important}.layout{display:block}.layout > .article{max-width:42rem;margin:0 auto}}
)"_s;
        break;
    // Stays with the cool palette by leaving warm unset. The title block gets a full-width hero,
    // while the text below keeps the narrow column.
    case HTMLExportTheme::feature:
        t.bodyFont = articleSans;
        // Limits both the hero's inner box and the page. Since the two also share the same side
        // padding, the title and the text line up on their left edge.
        t.measure = u"40rem"_s;
        // With a 16px root this is 1024px. The figure rule takes the smaller of it and the window
        // less 2.4rem: a 1200px window gives min(1024, 1161.6), so 1024px, and an 800px window
        // gives 761.6px.
        t.breakout = u"64rem"_s;
        t.fontSize = u"18.5px"_s;
        t.topbarHeight = u"52px"_s;
        t.radius = u"8px"_s;
        // Figures leave the column in two steps: margin-left:50% puts their left edge on the
        // column's centre, then translateX(-50%) pulls them back by half their own width, so they
        // stay centred at any size. Equations are excluded and keep to the text column. Dropping
        // only one of the two declarations would push figures off to one side.
        t.extraRules = uR"(.hero{width:100%;border-bottom:1px solid var(--rule)}
.hero-inner{max-width:var(--measure);margin:0 auto;padding:clamp(3rem,10vh,7rem) clamp(1.2rem,5vw,2rem) clamp(2rem,6vh,4rem)}
.hero .titleblock{border:0;margin:0;padding:0}
.hero .logo{height:48px}
.kicker{font-size:.78rem}
h1.title{font-size:clamp(2.4rem,5.2vw,4rem);font-weight:700;line-height:1.05;max-width:22ch}
.subtitle{font-size:1.35rem}
.abstract{font-size:1.2rem}
.page{max-width:var(--measure);margin:0 auto;padding:3rem clamp(1.2rem,5vw,2rem) 8rem}
.body h1{font-size:1.6rem;font-weight:700}
.body h2{font-size:1.25rem}
.body h3{font-size:.82rem;font-weight:700;text-transform:uppercase;color:var(--accent)}
blockquote{border:0;text-align:center;font-size:1.45rem;font-style:italic;max-width:34rem;margin:2.4rem auto;padding:0;color:var(--ink)}
blockquote::before{content:"";display:block;width:3rem;height:2px;background:var(--accent);margin:0 auto 1.2rem}
blockquote footer.attribution{text-align:center;font-size:.95rem;color:var(--muted)}
.body figure:not(.equation){width:min(var(--breakout),calc(100vw - 2.4rem));margin-left:50%;transform:translateX(-50%)}
figcaption{font-size:.85rem;text-align:center;max-width:none}
caption{text-align:center}
@media (max-width: 640px){h1.title{font-size:2rem}}
)"_s;
        break;
    // Uses a second grid column for captions and contributors, so no breakout is set and its rules
    // never read that property.
    case HTMLExportTheme::margin:
        t.bodyFont = articleSerif;
        // Text column only. The page limit adds the gutter and the margin column: 38 + 3 + 18 =
        // 59rem, or 944px with a 16px root. Side padding is counted inside that limit because the
        // shared rules set border-box sizing.
        t.measure = u"38rem"_s;
        t.fontSize = u"18px"_s;
        t.topbarHeight = u"52px"_s;
        t.radius = u"8px"_s;
        // The title block and the body span both columns and pass them on to their children
        // through subgrid. Children default to column 1; only the marginalia and the figure
        // captions are placed in column 2, and table figures leave the grid so that their caption
        // stays with the table. Below 1140px the same selectors are set back to block, which works
        // because that media rule comes later at equal specificity. A new grid container added
        // here needs its own entry in that rule, or it keeps two columns on narrow screens.
        t.extraRules = uR"(:root{--margin:18rem;--gutter:3rem}
.page{max-width:calc(var(--measure) + var(--gutter) + var(--margin));margin:0 auto;padding:clamp(3rem,8vh,6.5rem) clamp(1.2rem,5vw,2rem) 8rem}
.article{display:grid;grid-template-columns:minmax(0,var(--measure)) var(--margin);column-gap:var(--gutter)}
.article > *{grid-column:1}
.article > .titleblock,.article > .body{grid-column:1 / -1;display:grid;grid-template-columns:subgrid}
.titleblock > *,.body > *{grid-column:1}
.titleblock .marginalia{grid-column:2;grid-row:1 / span 12;align-self:start;font-size:.9rem}
.marginalia .contributors:first-child{margin-top:0}
h1.title{font-size:clamp(2rem,3.6vw,2.6rem);font-style:italic;font-weight:400}
.subtitle{font-style:italic}
.body h1{font-size:1.5rem;font-style:italic;font-weight:400}
.body h2{font-size:1.2rem;font-style:italic;font-weight:400}
.body h3{font-size:1.02rem;font-weight:600}
.numbered .body h1:not(.unnumbered)::before,.numbered .body h2:not(.unnumbered)::before{color:var(--ink);font-style:normal}
blockquote{border-left-width:2px;font-style:italic}
.body > figure{grid-column:1 / -1;display:grid;grid-template-columns:subgrid;text-align:left}
.body > figure > *{grid-column:1}
.body > figure > figcaption{grid-column:2;grid-row:1;font-size:.92rem;margin:0;align-self:end}
.body > figure.table{display:block;max-width:var(--measure)}
.body > figure.table > figcaption{max-width:var(--measure)}
figure.equation figcaption{text-align:left}
table{margin:0}
table{font-size:13.5px}
ol.references{font-size:.85rem;padding-left:2.1rem}
ol.references li::before{left:-2.1rem}
@media (max-width: 1140px){.article,.article > .titleblock,.article > .body,.body > figure{display:block}.titleblock .marginalia{margin-top:1rem}.body > figure > figcaption{margin-top:.7rem}}
@media (max-width: 640px){h1.title{font-size:1.85rem}}
)"_s;
        break;
    // Standard and paper share one case, so this code gives both the same sheet. Changing one
    // alone means splitting the case.
    case HTMLExportTheme::standard:
    case HTMLExportTheme::paper:
        t.bodyFont = articleSans;
        t.measure = u"46rem"_s;
        // With a 16px root this is 928px. A 1200px window gives min(928, 1161.6), so figures are
        // 928px wide; a 700px window limits them to 661.6px.
        t.breakout = u"58rem"_s;
        t.fontSize = u"18px"_s;
        t.topbarHeight = u"52px"_s;
        t.radius = u"8px"_s;
        // Here the widening applies to every figure in the body, equations included, unlike in the
        // feature theme. The popover rule undoes width, margin and shift together, because a
        // figure copied into a preview has to fit the popover and not the window.
        t.extraRules
            = uR"(.page{max-width:var(--measure);margin:0 auto;padding:clamp(3rem,8vh,6.5rem) clamp(1.2rem,5vw,2rem) 8rem}
h1.title{font-size:clamp(1.95rem,4vw,2.7rem);font-weight:600}
.body h1{font-size:1.5rem;font-weight:600}
.body h2{font-size:1.2rem;font-weight:600}
.body h3{font-size:1.04rem;font-weight:600}
.body figure{width:min(var(--breakout),calc(100vw - 2.4rem));margin-left:50%;transform:translateX(-50%)}
.popover figure{width:auto;margin-left:0;transform:none}
)"_s;
        break;
    }
    return t;
}

} // namespace

// Returns the complete sheet as plain CSS without a style element. The order of the parts is part
// of the result: the properties come first for readability, but the theme's own rules must follow
// the shared ones, since many of them override a shared rule of the same specificity.
QString articleThemeStyles(HTMLExportTheme theme)
{
    const Theme t = themeOf(theme);
    // Opens the :root block and leaves it open, so that optional properties can still be added.
    // The palette already ends in a semicolon, which is why --body-font can follow it directly.
    // The light colours go here and act as the base when neither dark block applies.
    QString css = u":root{"_s + palette(t.warm, false) + u"--body-font:"_s + t.bodyFont
        + u";--mono:ui-monospace, \"SF Mono\", \"JetBrains Mono\", Menlo, monospace;--line-height:1.7;--measure:"_s
        + t.measure + u';';
    // Still inside the open :root block. Journal and margin leave this empty and get no such
    // property.
    if (!t.breakout.isEmpty())
        css += u"--breakout:"_s + t.breakout + u';';
    // The first brace closes :root. The dark palette is written twice because a media query cannot
    // share a selector list with a plain rule: once for a reader's stored or clicked choice, once
    // for a dark system setting unless the page is set to light. So a dark system with data-theme
    // light stays light, and a light system with data-theme dark turns dark. Both selectors
    // outrank :root by specificity. The logo rules in the shared sheet repeat the same two
    // conditions and must change with them.
    css += u"}\nhtml[data-theme=\"dark\"]{"_s + palette(t.warm, true)
        + u"}\n@media (prefers-color-scheme: dark){html:not([data-theme=\"light\"]){"_s + palette(t.warm, true)
        + u"}}\n"_s;
    // All three values go in through one call, so none is searched again for placeholders. A per
    // cent sign in the shared rules must not be followed directly by a digit, or arg would treat
    // it as a placeholder; calc(100% + 8px) passes because a space follows.
    css += commonRules.arg(t.fontSize, t.topbarHeight, t.radius);
    // Plain appending keeps the theme's text out of arg, and the position after the shared rules
    // is what lets an equally specific theme rule win.
    css += t.extraRules;
    return css;
}

// Not part of articleThemeStyles, so a page that shows contributors has to add it as well. It
// reads --muted, --ink-soft, --ink and --accent without fallbacks; all four palettes define them,
// which makes it fit any article theme.
QString contributorStyles()
{
    // Sites fill as many columns of at least 15rem as fit. With a 16px root a column needs 240px
    // and a gap 17.6px, so a 640px box holds two (497.6px) but not three (755.2px), and an 18rem
    // box holds one. Each site spans two rows of the outer grid through subgrid, which lines up
    // the addresses of neighbouring sites even when their lists of people differ in length. The
    // :empty rule hides an address only if its element holds no text at all, not even a space.
    return uR"(.contributors{font-size:13px;color:var(--muted);line-height:1.55;margin:1.75rem 0 1.4rem}
.contributor-group + .contributor-group{margin-top:1.4rem}
.contributor-title{font-size:11px;text-transform:uppercase;letter-spacing:.1em;color:var(--ink-soft);margin:0 0 .5rem}
.sites{display:grid;grid-template-columns:repeat(auto-fill,minmax(15rem,1fr));gap:1.8rem 1.1rem}
.site{display:grid;grid-row:span 2;grid-template-rows:subgrid}
.people{display:flex;flex-direction:column;gap:.35rem}
.person{margin:0}
.person .name{display:block;font-weight:600;color:var(--ink)}
.person .contact{display:block}
.person .contact a{color:inherit;border:0}
.person .contact a:hover{color:var(--accent)}
.address{margin:0}
.address:empty{display:none})"_s;
}

} // namespace lumivarka::HTMLExporter
