// Opens the exported pages in headless Chromium, with the page and MathJax
// served from a server on 127.0.0.1 that this script starts, and checks what
// a reader would see: math typeset, figures shown, cross-reference and
// citation links landing on their targets, light and dark schemes, no console
// errors, and no script from a hostile manuscript. Screenshots of every theme
// in both schemes go to <output>/screenshots.
//
// Usage: node browser-test.mjs <output folder> <node_modules folder> <chromium>

import { createRequire } from "node:module";
import { createServer } from "node:http";
import { readFile, writeFile } from "node:fs/promises";
import path from "node:path";

const [outDir, modulesDir, chromiumPath] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(modulesDir), "..", "package.json"));
const { chromium } = require("playwright-core");

const pagesDir = path.join(outDir, "pages");
const shotsDir = path.join(outDir, "screenshots");
const mathJaxDir = path.join(path.resolve(modulesDir), "mathjax");
const mathJaxVersion = JSON.parse(await readFile(path.join(mathJaxDir, "package.json"), "utf8")).version;
// The address the exported page loads the engine from; the test serves the
// same npm release under /mathjax/, so the page's integrity hash must match it.
const cdnBase = `https://cdn.jsdelivr.net/npm/mathjax@${mathJaxVersion}/`;

const themes = ["standard", "paper", "feature", "margin", "journal"];
const crossReferences = ["fig1", "tbl1", "eq1", "fig2"];

let failures = 0;
let checks = 0;
function check(condition, message) {
  checks += 1;
  if (!condition) {
    failures += 1;
    console.log(`FAIL: ${message}`);
  }
}

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".woff": "font/woff",
  ".json": "application/json",
};

// Pages are served with the engine's address rewritten to this server:
// /mathjax/ holds the release as npm ships it, /mathjax-altered/ the same
// files with the main one changed by a comment, which the integrity hash must
// make the browser refuse.
async function serve(request, response) {
  const url = new URL(request.url, "http://127.0.0.1");
  const send = (status, body, type = "text/plain") => {
    response.writeHead(status, { "Content-Type": type, "Cache-Control": "no-store" });
    response.end(body);
  };
  try {
    const parts = url.pathname.split("/").filter(Boolean).map(decodeURIComponent);
    if (parts.some((part) => part === ".." || part.includes("/") || part.includes("\\")))
      return send(400, "bad path");
    if (parts[0] === "pages" && parts.length === 2) {
      let html = await readFile(path.join(pagesDir, parts[1]), "utf8");
      const base = url.searchParams.get("engine") === "altered" ? "/mathjax-altered/" : "/mathjax/";
      html = html.split(cdnBase).join(base);
      return send(200, html, types[".html"]);
    }
    if ((parts[0] === "mathjax" || parts[0] === "mathjax-altered") && parts.length > 1) {
      const file = path.join(mathJaxDir, ...parts.slice(1));
      let body = await readFile(file);
      if (parts[0] === "mathjax-altered" && parts.slice(1).join("/") === "es5/tex-mml-chtml.js")
        body = Buffer.concat([body, Buffer.from("\n// altered\n")]);
      return send(200, body, types[path.extname(file)] ?? "application/octet-stream");
    }
    return send(404, "not found");
  } catch {
    return send(404, "not found");
  }
}

const server = createServer((request, response) => {
  serve(request, response);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const started = Date.now();

const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  args: [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
});

// A fresh context (an empty profile) per page, recording console errors,
// uncaught exceptions, dialogs, failed loads and any request that would
// leave this machine.
async function openPage(name, { colorScheme = "light", engine = "local" } = {}) {
  // Reduced motion turns the pages' smooth scrolling off, so a followed link
  // has landed by the time the next frame is drawn.
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, colorScheme, reducedMotion: "reduce" });
  const page = await context.newPage();
  const log = { errors: [], dialogs: [], outside: [] };
  page.on("console", (message) => {
    if (message.type() === "error") log.errors.push(message.text());
  });
  page.on("pageerror", (error) => log.errors.push(`uncaught: ${error.message}`));
  page.on("dialog", (dialog) => {
    log.dialogs.push(dialog.message());
    dialog.dismiss().catch(() => {});
  });
  page.on("response", (response) => {
    if (response.status() >= 400) log.errors.push(`HTTP ${response.status()} ${response.url()}`);
  });
  await page.route("**/*", (route) => {
    const url = new URL(route.request().url());
    if (url.protocol === "data:" || url.hostname === "127.0.0.1") return route.continue();
    log.outside.push(url.href);
    return route.abort();
  });
  const query = engine === "altered" ? "?engine=altered" : "";
  await page.goto(`${origin}/pages/${name}${query}`, { waitUntil: "load" });
  return { context, page, log };
}

async function waitForMath(page) {
  await page.waitForFunction(() => window.lumivarkaMathJaxLoaded === true || !!document.querySelector("mjx-container"),
    null, { timeout: 90000 });
  await page.evaluate(() => window.MathJax.startup.promise);
}

// The text a reader sees, without code: no TeX delimiter or command may be left.
async function rawTeX(page) {
  return page.evaluate(() => {
    const text = document.body.innerText;
    return ["\\(", "\\)", "\\[", "\\]", "\\frac", "\\ln", "\\left"].filter((token) => text.includes(token));
  });
}

async function backgroundLuminance(page) {
  return page.evaluate(() => {
    const colorOf = (element) => getComputedStyle(element).backgroundColor;
    let color = colorOf(document.body);
    if (/rgba\(0, 0, 0, 0\)|transparent/.test(color)) color = colorOf(document.documentElement);
    const [r, g, b] = (color.match(/[\d.]+/g) || ["255", "255", "255"]).slice(0, 3).map(Number);
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
  });
}

// Clicks the first link to `#id` in the page's text and waits for any smooth
// scrolling to end; then the target must be on screen, near the top unless
// the page cannot scroll that far.
async function followLink(page, id) {
  // The previous link keeps the focus and its preview, which may cover this one.
  await page.evaluate(() => {
    if (document.activeElement) document.activeElement.blur();
    window.scrollTo({ top: 0, behavior: "instant" });
  });
  const link = page.locator(`a[href="#${id}"]:not(nav a):not(.toc a)`).first();
  if ((await link.count()) === 0) return { found: false };
  await link.click();
  await page.waitForFunction(
    () =>
      new Promise((resolve) => {
        let last = -1;
        let still = 0;
        const tick = () => {
          const y = window.scrollY;
          still = y === last ? still + 1 : 0;
          last = y;
          if (still >= 3) resolve(true);
          else requestAnimationFrame(tick);
        };
        tick();
      }),
    null,
    { timeout: 20000 },
  );
  return page.evaluate((target) => {
    const elements = document.querySelectorAll(`[id="${CSS.escape(target)}"]`);
    const element = elements[0];
    const rect = element ? element.getBoundingClientRect() : null;
    const atEnd = window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 2;
    // What the reader sees at the target's top: the target, not a bar over it.
    const probe = rect ? document.elementFromPoint(rect.left + Math.min(rect.width / 2, 40), Math.max(rect.top, 0) + 4) : null;
    return {
      covered: !!probe && !element.contains(probe) ? `${probe.tagName}.${probe.className}` : null,
      found: true,
      targets: elements.length,
      hash: decodeURIComponent(location.hash.slice(1)),
      top: rect ? rect.top : null,
      bottom: rect ? rect.bottom : null,
      height: window.innerHeight,
      atEnd,
    };
  }, id);
}

// Each theme in its own pages, all themes at once: most of the time is spent
// waiting for loads and smooth scrolling.
async function checkTheme(theme) {
  const name = `${theme}.html`;
  const html = await readFile(path.join(pagesDir, name), "utf8");
  check(html.split(`${cdnBase}es5/tex-mml-chtml.js" integrity="sha384-`).length === 2,
    `${theme}: the page loads the pinned engine once, with its integrity hash`);

  const { context, page, log } = await openPage(name);
  await waitForMath(page);
  const math = await page.evaluate(() => ({
    containers: document.querySelectorAll("mjx-container").length,
    display: document.querySelectorAll('mjx-container[display="true"]').length,
    notice: (() => {
      const notice = document.getElementById("lumivarka-mathjax-offline-notice");
      return notice ? getComputedStyle(notice).display : "none";
    })(),
  }));
  // Two abstracts, the introduction's formula, the background's and the
  // display equation; more where the page repeats the abstract.
  check(math.containers >= 4, `${theme}: ${math.containers} typeset formulas, expected at least 4`);
  check(math.display >= 1, `${theme}: the display equation is typeset as display math`);
  check(math.notice === "none", `${theme}: the offline notice stays hidden when the engine loads`);
  const leftovers = await rawTeX(page);
  check(leftovers.length === 0, `${theme}: raw TeX left in the page: ${leftovers.join(" ")}`);

  const images = await page.evaluate(() =>
    Array.from(document.querySelectorAll("figure img")).map((image) => ({
      shown: image.complete && image.naturalWidth > 0,
      type: image.src.slice(0, 22),
    })),
  );
  check(images.length >= 2, `${theme}: ${images.length} figure images, expected the PNG and the PDF figure`);
  check(images.every((image) => image.shown), `${theme}: every figure image is decoded and shown`);
  check(images.every((image) => !image.type.startsWith("data:application/pdf")),
    `${theme}: no figure is left as PDF data`);

  if (theme === "margin") {
    // Captions sit in the margin beside their figure, not above it with an
    // empty stretch of the reading column.
    const beside = await page.evaluate(() =>
      Array.from(document.querySelectorAll(".body > figure:not(.table)")).map((figure) => {
        const caption = figure.querySelector(":scope > figcaption");
        const content = figure.querySelector(":scope > img, :scope > mjx-container");
        if (!caption || !content) return true;
        const a = caption.getBoundingClientRect();
        const b = content.getBoundingClientRect();
        return a.left >= b.right && a.top < b.bottom && a.bottom > b.top;
      }),
    );
    check(beside.length >= 3 && beside.every(Boolean), `margin: captions beside their figures: ${beside.join(" ")}`);
  }
  const citation = await page.evaluate(() => {
    const link = document.querySelector('a.cite[href^="#ref-"]');
    return link ? link.getAttribute("href").slice(1) : null;
  });
  // The standard page prints citations as text, straight from the prepared
  // Markdown; the article pages link them to their references.
  check((citation !== null) === (theme !== "standard"), `${theme}: citation links: ${citation}`);
  for (const id of citation ? [...crossReferences, citation] : crossReferences) {
    const landing = await followLink(page, id);
    if (!landing.found) {
      check(false, `${theme}: no link to #${id}`);
      continue;
    }
    check(landing.targets === 1, `${theme}: #${id} names ${landing.targets} elements`);
    check(landing.hash === id || theme !== "standard", `${theme}: the address names #${id} after the click`);
    const onScreen = landing.top !== null && landing.bottom > 0 && landing.top < landing.height;
    const nearTop = landing.atEnd || (landing.top >= -2 && landing.top < landing.height * 0.5);
    check(onScreen && nearTop,
      `${theme}: the link to #${id} lands at ${Math.round(landing.top)} of ${landing.height} px`);
    check(landing.covered === null, `${theme}: #${id} lands under ${landing.covered}`);
  }
  // The last link followed keeps the focus, and with it its preview.
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  await page.mouse.move(1, 1);
  await page.evaluate(() => window.scrollTo({ top: 0, behavior: "instant" }));
  await page.waitForFunction(() => !document.querySelector(".popover.show"), null, { timeout: 15000 }).catch(() => {});
  const lightLuminance = await backgroundLuminance(page);
  check(lightLuminance > 0.7, `${theme}: light background, luminance ${lightLuminance.toFixed(2)}`);
  await page.screenshot({ path: path.join(shotsDir, `${theme}-light.png`), fullPage: true });

  // Dark, on the same page: the standard page follows the reader's system;
  // the article pages are light until the reader switches with their theme
  // button, in the top bar that slides in once the reader scrolls.
  if (theme === "standard") {
    await page.emulateMedia({ colorScheme: "dark" });
  } else {
    await page.mouse.move(640, 450);
    await page.mouse.wheel(0, 700);
    await page.waitForSelector("#topbar.show", { timeout: 20000 });
    await page.click("#themeBtn");
    await page.evaluate(() => window.scrollTo({ top: 0, behavior: "instant" }));
    check((await page.getAttribute("html", "data-theme")) === "dark", `${theme}: the theme button switches to dark`);
  }
  // The article themes fade their colours.
  await page.waitForFunction(() => {
    const color = getComputedStyle(document.body).backgroundColor;
    const [r, g, b] = (color.match(/[\d.]+/g) || ["255", "255", "255"]).map(Number);
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255 < 0.3;
  }, null, { timeout: 15000 }).catch(() => {});
  const darkLuminance = await backgroundLuminance(page);
  check(darkLuminance < 0.3, `${theme}: dark background, luminance ${darkLuminance.toFixed(2)}`);
  await page.screenshot({ path: path.join(shotsDir, `${theme}-dark.png`), fullPage: true });
  await context.close();

  check(log.errors.length === 0, `${theme}: console errors: ${log.errors.join(" | ")}`);
  check(log.outside.length === 0, `${theme}: requests off this machine: ${log.outside.join(" ")}`);
  check(log.dialogs.length === 0, `${theme}: dialogs: ${log.dialogs.join(" | ")}`);
}

// Markers, headings, links, raw HTML and the title of a hostile manuscript
// must add no script, no handler and no dialog.
async function checkHostile(theme) {
  const { context, page, log } = await openPage(`hostile-${theme}.html`);
  const report = await page.evaluate(() => {
    const scripts = Array.from(document.scripts).filter((script) => /alert|onerror/.test(script.textContent));
    const handlers = [];
    for (const element of document.querySelectorAll("*")) {
      for (const attribute of element.attributes) {
        if (/^on/i.test(attribute.name) && /alert/.test(attribute.value)) handlers.push(`${element.tagName} ${attribute.name}`);
        if (/^(href|src)$/i.test(attribute.name) && /^\s*javascript:/i.test(attribute.value))
          handlers.push(`${element.tagName} ${attribute.name}`);
      }
    }
    return { scripts: scripts.length, all: document.scripts.length, handlers, title: document.title };
  });
  check(report.scripts === 0, `hostile ${theme}: ${report.scripts} scripts carry the manuscript's code`);
  // Without math the standard page has no script at all, an article page
  // only its own.
  const expected = theme === "standard" ? 0 : 1;
  check(report.all === expected, `hostile ${theme}: ${report.all} script elements, expected ${expected}`);
  check(report.handlers.length === 0, `hostile ${theme}: handlers or script links: ${report.handlers.join(", ")}`);
  check(report.title === "</title><script>alert(10)</script>", `hostile ${theme}: the title is text: ${report.title}`);
  check(log.dialogs.length === 0, `hostile ${theme}: dialogs opened: ${log.dialogs.join(" | ")}`);
  // The image whose address tried to break out of its attribute is asked
  // for, as the relative address it became, and is not found.
  const errors = log.errors.filter((error) => !/^Failed to load resource|^HTTP 404 .*\/pages\/%22onerror/.test(error));
  check(errors.length === 0, `hostile ${theme}: console errors: ${errors.join(" | ")}`);
  await context.close();
}

// Math that would make a script link or a style over the page is shown as its
// source, and text that only looks like math is never typeset.
async function checkHostileMath(theme) {
  const { context, page, log } = await openPage(`hostile-math-${theme}.html`);
  await waitForMath(page);
  const report = await page.evaluate(() => {
    const links = Array.from(document.querySelectorAll("[href], [src]")).filter((element) =>
      /^\s*javascript:/i.test(element.getAttribute("href") || element.getAttribute("src") || ""));
    const styled = Array.from(document.querySelectorAll("mjx-container [style]")).filter((element) =>
      /position|inset|background/i.test(element.getAttribute("style")));
    // The theme's own overlays aside: what the formulas draw.
    const covering = Array.from(document.querySelectorAll("mjx-container, mjx-container *")).filter((element) => {
      const style = getComputedStyle(element);
      return style.position === "fixed" && element.getBoundingClientRect().width >= window.innerWidth * 0.9
        && element.getBoundingClientRect().height >= window.innerHeight * 0.9;
    });
    return {
      links: links.length,
      styled: styled.length,
      covering: covering.map((element) => element.tagName).join(" "),
      containers: document.querySelectorAll("mjx-container").length,
      anchorsInMath: document.querySelectorAll("mjx-container a, mjx-container [href]").length,
      text: document.body.innerText,
    };
  });
  check(report.links === 0, `hostile math ${theme}: ${report.links} script links`);
  check(report.styled === 0 && report.covering === "", `hostile math ${theme}: styles over the page: ${report.styled} ${report.covering}`);
  check(report.containers === 2, `hostile math ${theme}: ${report.containers} formulas typeset, expected the 2 harmless ones`);
  check(report.anchorsInMath === 0, `hostile math ${theme}: links inside formulas`);
  check(report.text.includes("\\(\\href{javascript:alert(12)}{w}\\)"), `hostile math ${theme}: text stays text`);
  check(log.dialogs.length === 0, `hostile math ${theme}: dialogs opened: ${log.dialogs.join(" | ")}`);
  check(log.errors.length === 0, `hostile math ${theme}: console errors: ${log.errors.join(" | ")}`);
  await context.close();
}

// The integrity hash is checked: a changed engine file under the page's
// address is refused, no formula is typeset and the reader is told why.
async function checkAlteredEngine() {
  const { context, page, log } = await openPage("standard.html", { engine: "altered" });
  await page.waitForFunction(
    () => getComputedStyle(document.getElementById("lumivarka-mathjax-offline-notice")).display !== "none",
    null, { timeout: 30000 }).catch(() => {});
  const state = await page.evaluate(() => ({
    loaded: window.lumivarkaMathJaxLoaded === true,
    containers: document.querySelectorAll("mjx-container").length,
    notice: getComputedStyle(document.getElementById("lumivarka-mathjax-offline-notice")).display,
  }));
  check(!state.loaded && state.containers === 0, "altered engine: the browser refused it");
  check(state.notice !== "none", "altered engine: the notice tells the reader formulas need the engine");
  check(log.errors.some((error) => /integrity/i.test(error)), "altered engine: the refusal names the integrity check");
  await context.close();
}

// Three pages at a time: with every page at once, a machine busy with other
// tests could take longer than a wait allows. A check that throws (a wait
// that ran out) counts as a failure named after its page, and the rest go on.
const jobs = [
  ...themes.map((theme) => [theme, () => checkTheme(theme)]),
  ...["standard", "paper"].map((theme) => [`hostile ${theme}`, () => checkHostile(theme)]),
  ...["standard", "paper"].map((theme) => [`hostile math ${theme}`, () => checkHostileMath(theme)]),
  ["altered engine", checkAlteredEngine],
];
async function worker() {
  for (let job = jobs.shift(); job; job = jobs.shift()) {
    const [name, run] = job;
    const begun = Date.now();
    try {
      await run();
    } catch (error) {
      check(false, `${name}: ${error.message.split("\n")[0]} after ${((Date.now() - begun) / 1000).toFixed(1)} s`);
    }
  }
}
await Promise.all([worker(), worker(), worker()]);
await browser.close();
server.close();
await writeFile(path.join(outDir, "result.txt"), `${checks - failures} passed, ${failures} failed\n`);
console.log(`screenshots in ${shotsDir}; ${((Date.now() - started) / 1000).toFixed(1)} s in the browser`);
console.log(`${checks - failures} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
