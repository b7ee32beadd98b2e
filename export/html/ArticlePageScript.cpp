/*
 * Fills four label words into one self-contained browser script. Inside it, order matters:
 * building the contents lists gives headings their missing ids, which the scrollspy uses as keys
 * and the anchor step needs before it adds a link. Links from the main list and the title menu are
 * joined before the scrollspy and the drawer use them, so both lists light up together. Most
 * lookups are guarded, letting pages without a drawer, top bar or button run the same text. The
 * popover shows copies stripped of ids, while the lightbox moves a live chart onto its stage and
 * swaps it back on closing.
 */
#include "export/html/ArticlePageScript.h"

#include "model/LanguageLabels.h"
#include "platform/MarkupEscaping.h"

namespace lumivarka::HTMLExporter {

using namespace Qt::StringLiterals;

namespace {

// %1 references label, %2 table label, %3 equation label, %4 figure label.
const QString scriptTemplate = uR"JS((function () {
  "use strict";
  var LABELS = { refs: %1, table: %2, eq: %3, fig: %4 };
  var root = document.documentElement;
  function $(id) { return document.getElementById(id); }
  try { var stored = localStorage.getItem("lumivarka-theme"); if (stored) root.setAttribute("data-theme", stored); } catch (e) {}
  var themeBtn = $("themeBtn");
  if (themeBtn) themeBtn.addEventListener("click", function () {
    var current = root.getAttribute("data-theme") ||
      (window.matchMedia && matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light");
    var next = current === "dark" ? "light" : "dark";
    root.setAttribute("data-theme", next);
    try { localStorage.setItem("lumivarka-theme", next); } catch (e) {}
  });

  var body = $("body");
  var h2top = !!document.querySelector(".h2-top");
  var numbered = !!document.querySelector(".numbered");
  var lead = !!document.querySelector(".h2-lead");
  var topTag = h2top ? "H2" : "H1";
  var headings = body ? Array.prototype.slice.call(body.querySelectorAll(h2top ? "h1, h2, h3" : "h1, h2")) : [];
  function headingText(h) {
    var copy = h.cloneNode(true);
    var anchor = copy.querySelector(".anchor-link");
    if (anchor) anchor.remove();
    return copy.textContent.replace(/[¶#]/g, "").trim();
  }
  function buildToc(list) {
    var links = [];
    if (!list || !headings.length) return links;
    var section = lead ? 1 : 0, sub = 0;
    headings.forEach(function (h) {
      if (!h.id) h.id = "sec-" + Math.random().toString(36).slice(2, 8);
      var top = h.tagName === topTag;
      var li = document.createElement("li");
      li.className = top || h.tagName === "H1" ? "lvl-1" : "lvl-2";
      var a = document.createElement("a");
      a.href = "#" + h.id;
      if (numbered && !h.classList.contains("unnumbered") && (top || li.className !== "lvl-1")) {
        var num = document.createElement("span");
        num.className = "toc-num";
        if (top) { section += 1; sub = 0; num.textContent = String(section); }
        else { sub += 1; num.textContent = section + "." + sub; }
        a.appendChild(num);
      }
      a.appendChild(document.createTextNode(headingText(h)));
      li.appendChild(a);
      list.appendChild(li);
      links.push(a);
    });
    return links;
  }
  var tocLinks = buildToc($("tocList"));
  var miniLinks = buildToc($("tocMiniList"));

  var titleNav = $("titleNav"), titleBtn = $("titleNavBtn"), titleToc = $("titleToc");
  if (titleNav && titleBtn && titleToc && miniLinks.length > 1) {
    tocLinks = tocLinks.concat(miniLinks);
    var closeTimer = null;
    var open = function () {
      clearTimeout(closeTimer);
      titleToc.hidden = false;
      titleBtn.setAttribute("aria-expanded", "true");
      var active = titleToc.querySelector("a.active");
      if (active) active.scrollIntoView({ block: "nearest" });
    };
    var close = function () {
      clearTimeout(closeTimer);
      titleToc.hidden = true;
      titleBtn.setAttribute("aria-expanded", "false");
    };
    titleNav.addEventListener("pointerenter", function (e) { if (e.pointerType !== "touch") open(); });
    titleNav.addEventListener("pointerleave", function (e) {
      if (e.pointerType !== "touch") { clearTimeout(closeTimer); closeTimer = setTimeout(close, 260); }
    });
    titleBtn.addEventListener("click", function () { if (titleToc.hidden) open(); else close(); });
    document.addEventListener("click", function (e) { if (!titleNav.contains(e.target)) close(); });
    document.addEventListener("keydown", function (e) { if (e.key === "Escape") close(); });
    miniLinks.forEach(function (a) {
      a.addEventListener("click", function (e) {
        e.preventDefault();
        var id = a.getAttribute("href").slice(1);
        var target = document.getElementById(id);
        history.replaceState(null, "", "#" + id);
        if (target) target.scrollIntoView({ behavior: "smooth", block: "start" });
        close();
      });
    });
  } else if (titleNav) {
    titleNav.classList.add("static");
  }

  if ("IntersectionObserver" in window && tocLinks.length) {
    var seen = {};
    var observer = new IntersectionObserver(function (entries) {
      entries.forEach(function (entry) { seen[entry.target.id] = entry; });
      var best = null;
      Object.keys(seen).forEach(function (id) {
        var entry = seen[id];
        if (entry.isIntersecting && (!best || entry.boundingClientRect.top < best.boundingClientRect.top)) best = entry;
      });
      if (!best) return;
      tocLinks.forEach(function (a) { a.classList.toggle("active", a.getAttribute("href") === "#" + best.target.id); });
    }, { rootMargin: "-72px 0px -70% 0px", threshold: 0 });
    headings.forEach(function (h) { observer.observe(h); });
  }

  if (body) Array.prototype.forEach.call(body.querySelectorAll("h1[id], h2[id], h3[id]"), function (h) {
    if (h.querySelector(".anchor-link")) return;
    var a = document.createElement("a");
    a.className = "anchor-link";
    a.href = "#" + h.id;
    a.setAttribute("aria-hidden", "true");
    a.textContent = "#";
    a.addEventListener("click", function (e) {
      e.preventDefault();
      history.replaceState(null, "", "#" + h.id);
      h.scrollIntoView({ behavior: "smooth" });
      try { navigator.clipboard.writeText(location.href).catch(function () {}); } catch (err) {}
    });
    h.insertBefore(a, h.firstChild);
  });

  var progressBar = $("progressBar"), topbar = $("topbar"), topBtn = $("topBtn"), topBtn2 = $("topBtn2");
  var titleblock = document.querySelector(".titleblock");
  var ticking = false;
  function onScroll() {
    ticking = false;
    var y = window.scrollY || document.documentElement.scrollTop;
    var height = document.documentElement.scrollHeight - window.innerHeight;
    if (progressBar) progressBar.style.width = (height > 0 ? (y / height) * 100 : 0) + "%";
    var threshold = titleblock ? titleblock.offsetHeight * 0.6 : 300;
    if (topbar) topbar.classList.toggle("show", y > threshold);
    if (topBtn) topBtn.classList.toggle("show", y > 600);
  }
  window.addEventListener("scroll", function () {
    if (!ticking) { ticking = true; requestAnimationFrame(onScroll); }
  }, { passive: true });
  onScroll();
  [topBtn, topBtn2].forEach(function (b) {
    if (b) b.addEventListener("click", function () { window.scrollTo({ top: 0, behavior: "smooth" }); });
  });

  var toc = $("toc"), scrim = $("scrim"), tocToggle = $("tocToggle");
  function closeDrawer() { if (toc) toc.classList.remove("open"); if (scrim) scrim.classList.remove("show"); }
  if (tocToggle && toc) tocToggle.addEventListener("click", function () {
    var opened = toc.classList.toggle("open");
    if (scrim) scrim.classList.toggle("show", opened);
  });
  if (scrim) scrim.addEventListener("click", closeDrawer);
  tocLinks.forEach(function (a) {
    a.addEventListener("click", function () { if (window.innerWidth <= 1080) closeDrawer(); });
  });

  var pop = document.createElement("div");
  pop.className = "popover";
  document.body.appendChild(pop);
  var popTimer = null, popLink = null;
  function later(fn, ms) { clearTimeout(popTimer); popTimer = setTimeout(fn, ms); }
  function hidePop() { pop.classList.remove("show"); popLink = null; }
  function place() {
    if (!popLink) return;
    var r = popLink.getBoundingClientRect();
    var w = pop.offsetWidth, h = pop.offsetHeight;
    var left = Math.max(10, Math.min(r.left, window.innerWidth - w - 14));
    var top = r.bottom + 9;
    if (top + h > window.innerHeight - 16 && r.top - 9 - h > 0) top = r.top - 9 - h;
    pop.style.left = (left + window.scrollX) + "px";
    pop.style.top = (top + window.scrollY) + "px";
  }
  function labelled(label, node) {
    var frag = document.createDocumentFragment();
    if (label) { var l = document.createElement("div"); l.className = "pop-label"; l.textContent = label; frag.appendChild(l); }
    frag.appendChild(node);
    return frag;
  }
  function preview(link) {
    var href = link.getAttribute("href") || "";
    if (href.charAt(0) !== "#") return null;
    var id;
    try { id = decodeURIComponent(href.slice(href.lastIndexOf("#") + 1)); } catch (e) { return null; }
    var target = document.getElementById(id);
    if (!target) return null;
    var content;
    var refs = target.closest ? target.closest(".references") : null;
    if (refs && target.tagName === "LI") {
      var wrap = document.createElement("div");
      var group = link.closest(".cite-group");
      var cites = group ? Array.prototype.slice.call(group.querySelectorAll("a.cite")) : [link];
      var done = {};
      cites.forEach(function (c) {
        var cid;
        try { cid = decodeURIComponent((c.getAttribute("href") || "").split("#").pop()); } catch (e) { return; }
        var item = document.getElementById(cid);
        if (!item || done[cid]) return;
        done[cid] = true;
        var block = document.createElement("div");
        block.className = "pop-ref";
        block.innerHTML = item.innerHTML;
        block.setAttribute("data-num", String(Array.prototype.indexOf.call(item.parentNode.children, item) + 1));
        wrap.appendChild(block);
      });
      content = labelled(LABELS.refs, wrap);
    } else if (target.tagName === "TABLE" || target.querySelector("table")) {
      var scroller = document.createElement("div");
      scroller.className = "table-scroll";
      scroller.appendChild((target.tagName === "TABLE" ? target : target.querySelector("table")).cloneNode(true));
      content = labelled(LABELS.table, scroller);
    } else if (target.classList.contains("equation")) {
      content = labelled(LABELS.eq, target.cloneNode(true));
    } else if (target.tagName === "FIGURE" || target.querySelector("figure")) {
      content = labelled(LABELS.fig, (target.tagName === "FIGURE" ? target : target.querySelector("figure")).cloneNode(true));
    } else {
      content = labelled(null, target.cloneNode(true));
    }
    Array.prototype.forEach.call(content.querySelectorAll(".anchor-link"), function (a) { a.remove(); });
    // A copy keeping its ids would give the page two elements under one
    // address while the popover is open.
    Array.prototype.forEach.call(content.querySelectorAll("[id]"), function (e) { e.removeAttribute("id"); });
    return content;
  }
  function showPop(link) {
    var content = preview(link);
    if (!content) { hidePop(); return; }
    popLink = link;
    pop.innerHTML = "";
    pop.appendChild(content);
    pop.style.left = "0px";
    pop.style.top = "0px";
    place();
    pop.classList.add("show");
    if (window.MathJax && MathJax.typesetPromise) MathJax.typesetPromise(pop.querySelectorAll(".lumivarka-math")).catch(function () {});
  }
  var selector = 'a.cite, a.xref, .body a[href^="#fig"], .body a[href^="#tbl"], .body a[href^="#eq"], .body a[href^="#ref-"]';
  Array.prototype.forEach.call(document.querySelectorAll(selector), function (link) {
    link.addEventListener("pointerenter", function () { later(function () { showPop(link); }, 140); });
    link.addEventListener("pointerleave", function () { later(hidePop, 180); });
    link.addEventListener("focus", function () { clearTimeout(popTimer); showPop(link); });
    link.addEventListener("blur", function () { clearTimeout(popTimer); hidePop(); });
  });
  pop.addEventListener("pointerenter", function () { clearTimeout(popTimer); });
  pop.addEventListener("pointerleave", function () { later(hidePop, 150); });
  window.addEventListener("scroll", function () { if (pop.classList.contains("show")) place(); }, { passive: true });

  var box = document.createElement("div");
  box.className = "lightbox";
  box.setAttribute("role", "dialog");
  box.setAttribute("aria-modal", "true");
  var stage = document.createElement("div");
  stage.className = "lb-stage";
  var img = document.createElement("img");
  var cap = document.createElement("div");
  cap.className = "lb-caption";
  stage.appendChild(img);
  stage.appendChild(cap);
  box.appendChild(stage);
  document.body.appendChild(box);
  var staged = null, holder = null, overflow = "";
  function openBox(figure) {
    var caption = figure && figure.querySelector("figcaption");
    cap.textContent = caption ? caption.textContent.trim() : "";
    cap.hidden = !cap.textContent;
    overflow = document.body.style.overflow;
    document.body.style.overflow = "hidden";
    box.classList.add("show");
  }
  function closeBox() {
    if (!box.classList.contains("show")) return;
    box.classList.remove("show");
    document.body.style.overflow = overflow;
    if (staged && holder) {
      staged.style.width = "";
      holder.parentNode.replaceChild(staged, holder);
      staged = null; holder = null;
    }
    img.hidden = false;
  }
  if (body) body.addEventListener("click", function (e) {
    var image = e.target.closest ? e.target.closest(".body figure img") : null;
    var chart = e.target.closest ? e.target.closest(".body figure > .fennik-figure") : null;
    if (chart && !stage.contains(chart)) {
      var figure = chart.parentNode;
      var rect = chart.getBoundingClientRect();
      holder = document.createElement("div");
      holder.style.height = rect.height + "px";
      figure.replaceChild(holder, chart);
      staged = chart;
      img.hidden = true;
      stage.insertBefore(chart, cap);
      var ratio = rect.width > 0 ? rect.height / rect.width : 1;
      chart.style.width = Math.min(window.innerWidth * 0.92, 1500, (window.innerHeight * 0.84) / ratio) + "px";
      openBox(figure);
    } else if (image && !(image.closest && image.closest(".fennik-figure"))) {
      img.src = image.currentSrc || image.src;
      img.alt = image.alt;
      img.hidden = false;
      openBox(image.closest("figure"));
    }
  });
  box.addEventListener("click", closeBox);
  document.addEventListener("keydown", function (e) { if (e.key === "Escape") closeBox(); });
})();)JS"_s;

} // namespace

// The result is bare JavaScript without a script element, and it runs at once instead of waiting
// for a load event, so it must stand after the markup it looks up. Its contents numbers are
// counted separately from the style sheet's counters, so a change to one needs the same change in
// the other. In a numbered page, h1, h2, h2, h1 gives 1, 1.1, 1.2, 2. With the h2-lead class the
// section count starts at 1, so an opening h2 becomes 1.1 and the next h1 becomes 2.
QString pageScript(const DocumentLabels& labels)
{
    // The placeholders stand unquoted in the template, so each value has to arrive as a complete
    // JavaScript literal with its own quotes and escapes. One call with four arguments replaces
    // them in a single pass; with chained calls, a label containing %2 would itself be filled in.
    // Argument order must follow the template: references, table, equation, figure. Script text
    // added later must not put a digit directly after a per cent sign, because arg would take it
    // for a placeholder; the existing "-70% 0px" is left alone thanks to its space.
    return scriptTemplate.arg(scriptStringLiteral(exportLabels(labels.language).references),
        scriptStringLiteral(labels.kindName(ReferenceKind::table)),
        scriptStringLiteral(labels.kindName(ReferenceKind::equation)),
        scriptStringLiteral(labels.kindName(ReferenceKind::figure)));
}

} // namespace lumivarka::HTMLExporter
