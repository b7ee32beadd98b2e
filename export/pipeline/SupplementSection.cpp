/*
 * Builds the supplement section of an HTML export: a heading, a list of the supplements, and a
 * viewer that opens embedded files inside the page. embeddedAnchors() decides which files fit the
 * size limits; dataScript() writes each of those as Base64 in a script element that holds data
 * only, and viewerBlock() adds the style and the script that reads them. The anchor ties the parts
 * together: the viewer looks up a clicked link's target among the data-supp values. htmlSection()
 * and viewerBlock() each work out the embedded set from the same inputs, so list and data agree.
 */
#include "export/pipeline/SupplementSection.h"

#include "model/LanguageLabels.h"
#include "model/SupplementExport.h"
#include "platform/MarkupEscaping.h"

#include <QMimeDatabase>

using namespace Qt::StringLiterals;

namespace lumivarka::SupplementExport {

namespace {

// Looks up only the last extension, in lower case and on a made-up name: "Data.TAR.GZ" is asked
// for as "x.gz". A name without an extension, or with one the database does not know, gets the
// generic binary type. The viewer script picks its display by this value.
QString mimeType(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || dot == fileName.size() - 1)
        return u"application/octet-stream"_s;
    const QString extension = fileName.mid(dot + 1).toLower();
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(u"x."_s + extension);
    if (types.isEmpty() || types.first().name().isEmpty())
        return u"application/octet-stream"_s;
    return types.first().name();
}

// The viewer's wording; `note` stands in for the content of a file that is neither PDF, image nor
// text.
struct ViewerTexts {
    QString download;
    QString close;
    QString note;
};

ViewerTexts viewerTexts(DocumentLanguage language)
{
    switch (language) {
    case DocumentLanguage::german:
        return {u"Herunterladen"_s, u"Schließen"_s,
            u"Diese Datei kann hier nicht angezeigt werden \u2013 zum Öffnen herunterladen."_s};
    case DocumentLanguage::french:
        return {u"Télécharger"_s, u"Fermer"_s,
            u"Ce fichier ne peut pas être affiché ici \u2014 téléchargez-le pour l\u2019ouvrir."_s};
    case DocumentLanguage::spanish:
        return {u"Descargar"_s, u"Cerrar"_s, u"Este archivo no se puede mostrar aquí; descárguelo para abrirlo."_s};
    case DocumentLanguage::english:
        break;
    }
    // English is also what a value matching none of the cases gets.
    return {u"Download"_s, u"Close"_s, u"This file can\u2019t be shown here \u2014 download it to open it."_s};
}

// The class names must match those the viewer script sets. The closed overlay stays laid out but
// transparent, so the opacity change can be animated, and takes no pointer events, so clicks reach
// the page beneath it until "show" is added.
const char* const viewerStyle[] = {
    ".supp-viewer{position:fixed;inset:0;z-index:95;display:grid;place-items:center;padding:clamp(.75rem,3vw,2.5rem);"
    "background:rgba(0,0,0,.55);opacity:0;pointer-events:none;transition:opacity .18s ease}",
    ".supp-viewer.show{opacity:1;pointer-events:auto}",
    ".supp-viewer "
    ".sv-panel{display:flex;flex-direction:column;width:min(1100px,100%);height:min(88vh,100%);background:Canvas;color:"
    "CanvasText;border-radius:12px;overflow:hidden;box-shadow:0 20px 60px rgba(0,0,0,.35)}",
    ".supp-viewer .sv-bar{display:flex;align-items:center;gap:.9rem;padding:.6rem .9rem;border-bottom:1px solid "
    "rgba(127,127,127,.25);font:500 .9rem/1.3 system-ui,-apple-system,sans-serif}",
    ".supp-viewer .sv-title{flex:1;min-width:0;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}",
    ".supp-viewer .sv-download{color:inherit;opacity:.75;text-decoration:none}",
    ".supp-viewer .sv-download:hover{opacity:1;text-decoration:underline}",
    ".supp-viewer "
    ".sv-close{border:0;background:none;color:inherit;font-size:1.35rem;line-height:1;cursor:pointer;opacity:.7}",
    ".supp-viewer .sv-body{position:relative;flex:1;min-height:0;overflow:auto;display:grid;place-items:center}",
    ".supp-viewer .sv-body iframe{width:100%;height:100%;border:0}",
    ".supp-viewer .sv-body "
    "img{position:absolute;inset:0;width:100%;height:100%;object-fit:contain;padding:1rem;box-sizing:border-box}",
    ".supp-viewer .sv-body pre{align-self:stretch;justify-self:stretch;margin:0;padding:1rem 1.2rem;font:.82rem/1.5 "
    "ui-monospace,Menlo,monospace;white-space:pre-wrap;overflow-wrap:anywhere}",
    ".supp-viewer .sv-note{opacity:.7;padding:2rem;text-align:center}",
    "@media (prefers-reduced-motion: reduce){.supp-viewer{transition:none}}",
};

} // namespace

// Chooses in list order and keeps a running total of the raw sizes, before Base64 makes them about
// a third larger. A file that does not fit is passed over without ending the search: if the total
// allowed were 10, sizes 6, 5 and 3 would give 6, skip 5 (11) and take 3 (9). A file exactly at a
// limit is taken, and a supplement without stored bytes is skipped.
QSet<QString> embeddedAnchors(const PaperSettings& settings, const QMap<QString, QByteArray>& files)
{
    QSet<QString> anchors;
    qint64 total = 0;
    for (const Supplement& supplement : settings.supplements) {
        const auto file = files.constFind(supplement.storedName);
        if (file == files.constEnd())
            continue;
        const qint64 size = file->size();
        if (size > embeddedFileLimit || total + size > embeddedTotalLimit)
            continue;
        total += size;
        anchors.insert(supplement.anchor());
    }
    return anchors;
}

// `index` is the position in settings.supplements, from 0; the label shows it plus one. Gives
// nothing for a supplement that is not embedded.
std::optional<QString> dataScript(qsizetype index, const Supplement& supplement, const QSet<QString>& embedded,
    const QMap<QString, QByteArray>& files, const PaperSettings& settings)
{
    const auto file = files.constFind(supplement.storedName);
    if (!embedded.contains(supplement.anchor()) || file == files.constEnd())
        return std::nullopt;
    const QString label = documentLabels(settings).supplementLabel(int(index) + 1, u" ");
    // All values go in through one arg() call, which replaces the markers in a single pass; with
    // chained calls, a "%2" inside a title would be taken for a marker.
    const QString attributes
        = u"data-label=\"%1\" data-mime=\"%2\" data-name=\"%3\" data-supp=\"%4\" "
          u"data-text=\"%5\" data-title=\"%6\""_s.arg(escapeHTML(label), escapeHTML(mimeType(supplement.fileName)),
              escapeHTML(supplement.fileName), escapeHTML(supplement.anchor()),
              Supplement::isTextLike(supplement.fileName) ? u"1"_s : u"0"_s, escapeHTML(supplement.title));
    // The type keeps browsers from running the element, and the Base64 alphabet has no "<", so the
    // content cannot end the element early.
    return u"<script type=\"application/octet-stream\" class=\"supp-data\" "_s + attributes + u">"_s
        + QString::fromLatin1(file->toBase64()) + u"</script>"_s;
}

// The script waits for the whole document, because it collects the data elements once at the
// start. One click handler on the document serves every link to "#supp-"; if no data belongs to
// the target, open() returns false and the link acts as usual. Opening decodes the bytes into an
// object URL, saves the page's overflow style and remembers the link; shut() releases the URL,
// restores the style and returns the focus. Its first test makes Escape do nothing while the
// viewer is closed.
QString viewerScript(DocumentLanguage language)
{
    const ViewerTexts texts = viewerTexts(language);
    return uR"JS((function(){
var DL=%1,CL=%2,NOTE=%3;
function start(){
var data={};document.querySelectorAll('script.supp-data').forEach(function(s){data[s.getAttribute('data-supp')]=s;});
var ov=document.createElement('div');ov.className='supp-viewer';ov.setAttribute('role','dialog');ov.setAttribute('aria-modal','true');
var panel=document.createElement('div');panel.className='sv-panel';
var bar=document.createElement('div');bar.className='sv-bar';
var title=document.createElement('span');title.className='sv-title';
var dl=document.createElement('a');dl.className='sv-download';dl.textContent=DL;
var close=document.createElement('button');close.className='sv-close';close.type='button';close.textContent='\u00D7';close.setAttribute('aria-label',CL);
bar.appendChild(title);bar.appendChild(dl);bar.appendChild(close);
var body=document.createElement('div');body.className='sv-body';
panel.appendChild(bar);panel.appendChild(body);ov.appendChild(panel);document.body.appendChild(ov);
var url=null,opener=null,overflow='';
function open(id,from){
var el=data[id];if(!el)return false;
var raw=atob(el.textContent.trim());var bytes=new Uint8Array(raw.length);for(var i=0;i<raw.length;i++)bytes[i]=raw.charCodeAt(i);
var mime=el.getAttribute('data-mime');url=URL.createObjectURL(new Blob([bytes],{type:mime}));
title.textContent=el.getAttribute('data-label')+' \u00B7 '+el.getAttribute('data-title');
dl.href=url;dl.download=el.getAttribute('data-name');
var view;
if(mime==='application/pdf'){view=document.createElement('iframe');view.src=url;view.title=el.getAttribute('data-title');}
else if(mime.indexOf('image/')===0){view=document.createElement('img');view.src=url;view.alt=el.getAttribute('data-title');}
else if(el.getAttribute('data-text')==='1'){view=document.createElement('pre');view.textContent=new TextDecoder('utf-8').decode(bytes);}
else{view=document.createElement('p');view.className='sv-note';view.textContent=NOTE;}
body.replaceChildren(view);overflow=document.body.style.overflow;document.body.style.overflow='hidden';
opener=from;ov.classList.add('show');close.focus();return true;}
function shut(){
if(!ov.classList.contains('show'))return;
ov.classList.remove('show');body.replaceChildren();if(url){URL.revokeObjectURL(url);url=null;}
document.body.style.overflow=overflow;if(opener&&opener.focus)opener.focus();}
document.addEventListener('click',function(e){
var a=e.target&&e.target.closest?e.target.closest('a[href^="#supp-"]'):null;
if(a&&open(a.getAttribute('href').slice(1),a))e.preventDefault();});
ov.addEventListener('click',function(e){if(e.target===ov)shut();});
close.addEventListener('click',shut);
document.addEventListener('keydown',function(e){if(e.key==='Escape')shut();});
}
if(document.readyState==='loading')document.addEventListener('DOMContentLoaded',start);else start();
})();
)JS"_s.arg(scriptStringLiteral(texts.download), scriptStringLiteral(texts.close), scriptStringLiteral(texts.note));
}

QString viewerBlock(const PaperSettings& settings, const QMap<QString, QByteArray>& files)
{
    const QSet<QString> embedded = embeddedAnchors(settings, files);
    // Without embedded files the page gets neither style nor script.
    if (embedded.isEmpty())
        return QString();
    QStringList elements;
    // Runs over all supplements, not just the embedded ones, so that labels keep their numbers: if
    // the second of three is too large, the third is still number 3.
    for (qsizetype i = 0; i < settings.supplements.size(); ++i)
        if (const auto element = dataScript(i, settings.supplements[i], embedded, files, settings))
            elements.append(*element);
    QStringList rules;
    for (const char* rule : viewerStyle)
        rules.append(QString::fromUtf8(rule));
    return u"\n"_s + elements.join(u'\n') + u"\n<style>"_s + rules.join(u'\n') + u"</style>\n<script>"_s
        + viewerScript(settings.language) + u"</script>\n"_s;
}

QString htmlSection(const PaperSettings& settings, const QMap<QString, QByteArray>& files)
{
    const QList<Entry> list = entries(settings);
    // Without entries even the heading is left out.
    if (list.isEmpty())
        return QString();
    const QSet<QString> embedded = embeddedAnchors(settings, files);
    QStringList items;
    for (const Entry& entry : list)
        items.append(htmlItem(entry, embedded, settings));
    return u"\n      <h1 class=\"unnumbered\">"_s + escapeHTML(supplementLabels(settings.language).heading)
        + u"</h1>\n      <ul class=\"supplements\">\n"_s + items.join(u'\n') + u"\n      </ul>\n"_s
        + viewerBlock(settings, files);
}

} // namespace lumivarka::SupplementExport
