// Opens the exported pages in headless Chromium, served from a server on
// 127.0.0.1 that this script starts, and checks what a reader would see:
// formulas drawn in the page itself (visible, sized to the text, on its
// baseline, named for assistive technology, with scripts off too), figures
// shown, cross-reference and citation links landing on their targets, light
// and dark schemes, no console errors, nothing asked of another machine, and
// no script from a hostile manuscript. Screenshots of every theme in both
// schemes go to <output>/screenshots.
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
    if (parts[0] === "pages" && parts.length === 2)
      return send(200, await readFile(path.join(pagesDir, parts[1]), "utf8"), "text/html; charset=utf-8");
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
async function openPage(name, { colorScheme = "light", javaScriptEnabled = true } = {}) {
  // Reduced motion turns the pages' smooth scrolling off, so a followed link
  // has landed by the time the next frame is drawn.
  const context = await browser.newContext({
    viewport: { width: 1280, height: 900 }, colorScheme, reducedMotion: "reduce", javaScriptEnabled });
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
  await page.goto(`${origin}/pages/${name}`, { waitUntil: "load" });
  return { context, page, log };
}

// Every drawn formula as the reader meets it. A formula is drawn when each of
// its glyphs finds the outline the page defines once and has an extent on
// screen; it is sized to the text when its height lies between half and four
// times the font size of the text around it (more for display formulas,
// whose fractions and sums stand taller); its baseline is the text's when the
// baseline of its drawing meets the baseline of a marker put beside it.
async function formulas(page) {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll(".lumivarka-math > svg")).map((svg) => {
      const display = svg.parentElement.tagName === "DIV";
      const rect = svg.getBoundingClientRect();
      const uses = Array.from(svg.querySelectorAll("use"));
      const missing = uses.filter((use) => {
        const target = document.getElementById((use.getAttribute("href") || "").slice(1));
        return !target || target.tagName.toLowerCase() !== "path";
      }).length;
      const empty = uses.filter((use) => {
        const box = use.getBBox();
        return !(box.width > 0 && box.height > 0);
      }).length;
      const fontSize = parseFloat(getComputedStyle(svg.parentElement).fontSize);
      let baselineGap = 0;
      if (!display) {
        const marker = document.createElement("span");
        marker.style.cssText = "display: inline-block; width: 0; height: 0; vertical-align: baseline";
        svg.after(marker);
        // The drawing's baseline is its y = 0, -y of the view box down from its top.
        const box = svg.viewBox.baseVal;
        const drawnBaseline = rect.top + (box && box.height > 0 ? rect.height * (-box.y / box.height) : rect.height);
        baselineGap = drawnBaseline - marker.getBoundingClientRect().bottom;
        marker.remove();
      }
      return {
        display,
        label: svg.getAttribute("aria-label") || "",
        role: svg.getAttribute("role"),
        width: rect.width,
        height: rect.height,
        fontSize,
        uses: uses.length,
        missing,
        empty,
        baselineGap,
        color: getComputedStyle(svg).color,
        textColor: getComputedStyle(svg.parentElement.parentElement).color,
      };
    }),
  );
}

// Checks the formulas of a page: `expected` of them at least, `displays`
// display formulas at least, each drawn, sized and aligned as above, with its
// LaTeX as its accessible name.
function checkFormulas(name, list, { expected, displays }) {
  check(list.length >= expected, `${name}: ${list.length} drawn formulas, expected at least ${expected}`);
  check(list.filter((formula) => formula.display).length >= displays,
    `${name}: ${list.filter((formula) => formula.display).length} display formulas, expected at least ${displays}`);
  const broken = list.filter((formula) => formula.uses === 0 || formula.missing > 0 || formula.empty > 0);
  check(broken.length === 0, `${name}: formulas whose glyphs are not drawn: ${broken.map((f) => f.label).join(" | ")}`);
  const unsized = list.filter((formula) => !(formula.width > 0 && formula.height >= formula.fontSize * 0.5
    && formula.height <= formula.fontSize * (formula.display ? 8 : 4)));
  check(unsized.length === 0, `${name}: formulas not sized to the text: ${unsized.map((f) =>
    `${f.label} ${Math.round(f.width)}x${Math.round(f.height)} at ${f.fontSize}px`).join(" | ")}`);
  const off = list.filter((formula) => Math.abs(formula.baselineGap) > 1.5);
  check(off.length === 0, `${name}: formulas off the baseline: ${off.map((f) =>
    `${f.label} by ${f.baselineGap.toFixed(1)} px`).join(" | ")}`);
  const unnamed = list.filter((formula) => formula.role !== "img" || formula.label.trim() === "");
  check(unnamed.length === 0, `${name}: ${unnamed.length} formulas without an accessible name`);
  const recoloured = list.filter((formula) => formula.color !== formula.textColor);
  check(recoloured.length === 0, `${name}: formulas not in the text's colour: ${recoloured.map((f) =>
    `${f.label} ${f.color} against ${f.textColor}`).join(" | ")}`);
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
  check(!/<script[^>]*\ssrc=|cdn\.|tex-mml/i.test(html), `${theme}: the page loads no formula engine and no script file`);
  // The standard page has no script of its own; formulas add none.
  check(theme !== "standard" || !html.includes("<script"), `${theme}: the page carries a script`);

  const { context, page, log } = await openPage(name);
  // Two abstracts, the introduction's formula, the background's and the
  // display equation; more where the page repeats the abstract.
  const drawn = await formulas(page);
  checkFormulas(theme, drawn, { expected: 4, displays: 1 });
  check(drawn.some((formula) => formula.display && formula.label.includes("\\frac")),
    `${theme}: the display equation is named by its LaTeX: ${drawn.filter((f) => f.display).map((f) => f.label).join(" | ")}`);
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
        const content = figure.querySelector(":scope > img, :scope > .lumivarka-math");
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
  // The formulas follow the text into the dark scheme.
  const darkFormulas = await formulas(page);
  const unlit = darkFormulas.filter((formula) => formula.color !== formula.textColor);
  check(darkFormulas.length > 0 && unlit.length === 0, `${theme}: formulas in the dark text's colour: ${unlit.length} not`);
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
// source, and text that only looks like math is never drawn.
async function checkHostileMath(theme) {
  const { context, page, log } = await openPage(`hostile-math-${theme}.html`);
  const report = await page.evaluate(() => {
    const links = Array.from(document.querySelectorAll("[href], [src]")).filter((element) =>
      /^\s*javascript:/i.test(element.getAttribute("href") || element.getAttribute("src") || ""));
    const styled = Array.from(document.querySelectorAll(".lumivarka-math [style]")).filter((element) =>
      /position|inset|background/i.test(element.getAttribute("style")));
    // The theme's own overlays aside: what the formulas draw.
    const covering = Array.from(document.querySelectorAll(".lumivarka-math, .lumivarka-math *")).filter((element) => {
      const style = getComputedStyle(element);
      return style.position === "fixed" && element.getBoundingClientRect().width >= window.innerWidth * 0.9
        && element.getBoundingClientRect().height >= window.innerHeight * 0.9;
    });
    return {
      links: links.length,
      styled: styled.length,
      covering: covering.map((element) => element.tagName).join(" "),
      containers: document.querySelectorAll(".lumivarka-math > svg").length,
      anchorsInMath: document.querySelectorAll(".lumivarka-math a, .lumivarka-math [href]:not(use)").length,
      text: document.body.innerText,
    };
  });
  check(report.links === 0, `hostile math ${theme}: ${report.links} script links`);
  check(report.styled === 0 && report.covering === "", `hostile math ${theme}: styles over the page: ${report.styled} ${report.covering}`);
  check(report.containers === 2, `hostile math ${theme}: ${report.containers} formulas drawn, expected the 2 harmless ones`);
  check(report.anchorsInMath === 0, `hostile math ${theme}: links inside formulas`);
  check(report.text.includes("\\(\\href{javascript:alert(12)}{w}\\)"), `hostile math ${theme}: text stays text`);
  check(log.dialogs.length === 0, `hostile math ${theme}: dialogs opened: ${log.dialogs.join(" | ")}`);
  check(log.errors.length === 0, `hostile math ${theme}: console errors: ${log.errors.join(" | ")}`);
  await context.close();
}

// The formulas need no script: with scripts off, the standard page and an
// article page show every formula as with them on.
async function checkWithoutScripts(theme) {
  const { context, page, log } = await openPage(`${theme}.html`, { javaScriptEnabled: false });
  checkFormulas(`${theme} without scripts`, await formulas(page), { expected: 4, displays: 1 });
  const leftovers = await rawTeX(page);
  check(leftovers.length === 0, `${theme} without scripts: raw TeX left in the page: ${leftovers.join(" ")}`);
  check(log.outside.length === 0, `${theme} without scripts: requests off this machine: ${log.outside.join(" ")}`);
  await context.close();
}

// Three pages at a time: with every page at once, a machine busy with other
// tests could take longer than a wait allows. A check that throws (a wait
// that ran out) counts as a failure named after its page, and the rest go on.
const jobs = [
  ...themes.map((theme) => [theme, () => checkTheme(theme)]),
  ...["standard", "paper"].map((theme) => [`hostile ${theme}`, () => checkHostile(theme)]),
  ...["standard", "paper"].map((theme) => [`hostile math ${theme}`, () => checkHostileMath(theme)]),
  ...["standard", "journal"].map((theme) => [`${theme} without scripts`, () => checkWithoutScripts(theme)]),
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
