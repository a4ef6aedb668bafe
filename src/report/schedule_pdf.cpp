#include "report/schedule_pdf.h"

#include <hpdf.h>

#include <QFile>
#include <QHash>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <string_view>
#include <vector>

#include "fonts/cjk_fallback_font.h"
#include "report/truetype_check.h"

// Resources compiled into a static library need an explicit reference.
static void initReportResources() { Q_INIT_RESOURCE(report_fonts); }

namespace korvane::report {

namespace {

constexpr double kDefaultFontSize = 12.0;
constexpr double kCellFontSize = 0.8 * kDefaultFontSize;
// A word wider than its column is set smaller down to this size; only below
// it does the word break between characters.
constexpr double kSmallestCellFontSize = 4.0;
constexpr double kCellPadding = 5.0;
constexpr double kTitleGap = 20.0;
constexpr double kRuleWidth = 1.0;
constexpr int kColumns = 7;
constexpr double kEpsilon = 1e-6;
constexpr char32_t kEllipsis = 0x2026;

// Windows-1252 at 0x80..0x9F (0: no character). Everything else the standard
// fonts show is printable ASCII and Latin-1 at its own code.
constexpr std::array<char16_t, 32> kWinAnsiHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<char> winAnsiByte(char32_t c) {
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (std::size_t i = 0; i < kWinAnsiHigh.size(); ++i)
        if (kWinAnsiHigh[i] != 0 && kWinAnsiHigh[i] == c) return static_cast<char>(0x80 + i);
    return std::nullopt;
}

bool fitsWinAnsi(const std::u32string& text) {
    return std::ranges::all_of(text,
                               [](char32_t c) { return c == U'\n' || winAnsiByte(c).has_value(); });
}

// Typed texts may hold tabs or carriage returns: lines break at line feeds,
// every other control character shows as a space.
std::u32string cellText(const QString& text) {
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::u32string out;
    for (const char32_t c : normal.toStdU32String()) {
        if (c == U'\r' || c == U'\n')
            out.push_back(U'\n');
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            out.push_back(U' ');
        else
            out.push_back(c);
    }
    return out;
}

// A font as the layout sees it: advances per code point and the byte form
// that the page's text operators take.
class PdfFont {
public:
    PdfFont(HPDF_Font font, bool unicode) : m_font(font), m_unicode(unicode) {
        m_ascent = HPDF_Font_GetAscent(font) / 1000.0;
        m_descent = HPDF_Font_GetDescent(font) / 1000.0;
    }

    HPDF_Font handle() const { return m_font; }
    double ascent(double size) const { return m_ascent * size; }
    double lineHeight(double size) const { return (m_ascent - m_descent) * size; }

    QByteArray encode(const std::u32string& text) const {
        if (m_unicode) {
            // libharu's UTF-8 text ends at the Basic Multilingual Plane: a
            // character beyond it (emoji) shows as the replacement mark rather
            // than vanishing.
            std::u32string shown = text;
            std::ranges::replace_if(
                shown, [](char32_t c) { return c > 0xFFFF; }, char32_t(0xFFFD));
            return QString::fromStdU32String(shown).toUtf8();
        }
        QByteArray out;
        out.reserve(static_cast<qsizetype>(text.size()));
        for (const char32_t c : text) out.append(winAnsiByte(c).value_or('?'));
        return out;
    }

    // Width of one code point at size 1.
    double advance(char32_t c) {
        const auto found = m_advances.constFind(c);
        if (found != m_advances.cend()) return *found;
        const QByteArray bytes = encode(std::u32string(1, c));
        const HPDF_TextWidth w =
            HPDF_Font_TextWidth(m_font, reinterpret_cast<const HPDF_BYTE*>(bytes.constData()),
                                static_cast<HPDF_UINT>(bytes.size()));
        const double width = w.width / 1000.0;
        m_advances.insert(c, width);
        return width;
    }

    double width(const std::u32string& text, double size) {
        double sum = 0;
        for (const char32_t c : text) sum += advance(c);
        return sum * size;
    }

    // libharu embeds only the glyphs the text uses and misses the parts of a
    // composite glyph numbered from 32768 on, so many ideographs of a large
    // CJK font would print blank. Marks those parts as used, from `bytes`,
    // the file the font was loaded from.
    void includeCompositeParts(const QByteArray& bytes) {
        if (!m_unicode) return;
        auto* def = static_cast<HPDF_FontAttr>(m_font->attr)->fontdef;
        auto* tt = static_cast<HPDF_TTFontDefAttr>(def->attr);
        const HPDF_TTF_GryphOffsets& glyphs = tt->glyph_tbl;
        std::vector<HPDF_UINT16> pending;
        for (HPDF_UINT16 g = 0; g < tt->num_glyphs; ++g)
            if (glyphs.flgs[g]) pending.push_back(g);
        while (!pending.empty()) {
            const HPDF_UINT16 g = pending.back();
            pending.pop_back();
            if (glyphs.offsets[g + 1] < glyphs.offsets[g]) continue;  // loca has one more entry
            for (const quint16 part :
                 compositeParts(bytes, quint64(glyphs.base_offset) + glyphs.offsets[g],
                                glyphs.offsets[g + 1] - glyphs.offsets[g])) {
                if (part < tt->num_glyphs && !glyphs.flgs[part]) {
                    glyphs.flgs[part] = 1;
                    pending.push_back(part);
                }
            }
        }
    }

    // Whether the font has a glyph of its own for `c`.
    bool covers(char32_t c) const {
        if (!m_unicode) return winAnsiByte(c).has_value();
        if (c > 0xFFFF) return false;
        const auto* attr = static_cast<HPDF_FontAttr>(m_font->attr);
        return HPDF_TTFontDef_GetGlyphid(attr->fontdef, static_cast<HPDF_UINT16>(c)) != 0;
    }

private:
    HPDF_Font m_font;
    bool m_unicode;
    double m_ascent = 0;
    double m_descent = 0;
    QHash<char32_t, double> m_advances;
};

// The fonts of one cell: each character is set in the first of them that has
// its glyph, or in the first when none has. So a cell mixing Latin text and
// ideographs takes each from a font that can show it.
class CellFont {
public:
    struct Run {
        PdfFont* font;
        std::u32string text;
    };

    CellFont() = default;
    explicit CellFont(std::vector<PdfFont*> fonts) : m_fonts(std::move(fonts)) {}

    PdfFont& fontFor(char32_t c) const {
        for (PdfFont* font : m_fonts)
            if (font->covers(c)) return *font;
        return *m_fonts.front();
    }
    double advance(char32_t c) const { return fontFor(c).advance(c); }
    double width(const std::u32string& text, double size) const {
        double sum = 0;
        for (const char32_t c : text) sum += advance(c);
        return sum * size;
    }
    // Lines are as tall as the tallest of the fonts, so mixed lines never overlap.
    double ascent(double size) const {
        double most = 0;
        for (const PdfFont* font : m_fonts) most = std::max(most, font->ascent(size));
        return most;
    }
    double lineHeight(double size) const {
        double most = 0;
        for (const PdfFont* font : m_fonts) most = std::max(most, font->lineHeight(size));
        return most;
    }
    // The text cut where the font changes.
    std::vector<Run> runs(const std::u32string& text) const {
        std::vector<Run> out;
        for (const char32_t c : text) {
            PdfFont* font = &fontFor(c);
            if (out.empty() || out.back().font != font) out.push_back({font, {}});
            out.back().text.push_back(c);
        }
        return out;
    }

private:
    std::vector<PdfFont*> m_fonts;
};

struct Line {
    std::u32string text;
    double width = 0;
};

// A hyphen inside a word ("PM-0001", "two-stage") may end a line; a leading
// one (a minus sign) may not.
bool breaksAfter(const std::u32string& text, std::size_t i) {
    return (text[i] == U'-' || text[i] == 0x2010) && i > 0 && text[i - 1] != U' ' &&
           i + 1 < text.size() && text[i + 1] != U' ';
}

// The width of the widest piece of `text` that no line may break: the words
// between spaces, split after their inner hyphens.
double widestPiece(const std::u32string& text, const CellFont& font, double size) {
    double widest = 0, piece = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U' ' || text[i] == U'\n') {
            piece = 0;
            continue;
        }
        piece += font.advance(text[i]) * size;
        widest = std::max(widest, piece);
        if (breaksAfter(text, i)) piece = 0;
    }
    return widest;
}

// Greedy word wrap: breaks at spaces and after inner hyphens, and inside a
// word only when the word alone is wider than the line. Every line holds at
// least one character so a very narrow column still shows its text.
std::vector<Line> wrapText(const std::u32string& text, double maxWidth, const CellFont& font,
                           double size) {
    std::vector<Line> lines;
    if (text.empty()) return lines;
    // Stops at the first character past the line, so a very long word costs
    // no more per line than the line holds.
    auto fits = [&](std::u32string_view s) {
        double sum = 0;
        for (const char32_t c : s)
            if ((sum += font.advance(c) * size) > maxWidth + kEpsilon) return false;
        return true;
    };
    auto push = [&](std::u32string s) {
        while (!s.empty() && s.back() == U' ') s.pop_back();
        const double w = font.width(s, size);
        lines.push_back({std::move(s), w});
    };

    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(U'\n', start), text.size());
        const std::u32string paragraph = text.substr(start, end - start);
        std::u32string line;
        bool hasWord = false;  // the line holds a word, not only spaces
        bool wrapped = false;  // a wrapped line drops its leading spaces
        std::size_t i = 0;
        while (i < paragraph.size()) {
            std::size_t j = i;
            const bool space = paragraph[i] == U' ';
            while (j < paragraph.size() && (paragraph[j] == U' ') == space) {
                ++j;
                if (!space && breaksAfter(paragraph, j - 1)) break;
            }
            const std::u32string token = paragraph.substr(i, j - i);
            i = j;
            if (space) {
                if (hasWord || !wrapped) line += token;
                continue;
            }
            std::u32string candidate = line + token;
            if (fits(candidate)) {
                line = std::move(candidate);
                hasWord = true;
                continue;
            }
            if (hasWord) {
                push(line);
                wrapped = true;
                candidate = token;
            }
            // A word wider than the whole line breaks between characters.
            std::size_t from = 0;
            while (candidate.size() - from > 1 &&
                   !fits(std::u32string_view(candidate).substr(from))) {
                std::size_t n = from + 1;
                double taken = font.advance(candidate[from]) * size;
                while (n < candidate.size() &&
                       taken + font.advance(candidate[n]) * size <= maxWidth + kEpsilon)
                    taken += font.advance(candidate[n++]) * size;
                push(candidate.substr(from, n - from));
                wrapped = true;
                from = n;
            }
            candidate.erase(0, from);
            line = std::move(candidate);
            hasWord = true;
        }
        push(line);
        start = end + 1;
    }
    return lines;
}

// The last visible line of a cut cell ends with an ellipsis, shortened until
// the two fit the line.
Line withEllipsis(Line line, double maxWidth, const CellFont& font, double size) {
    std::u32string text = line.text;
    auto marked = [&] { return text + kEllipsis; };
    while (!text.empty() && font.width(marked(), size) > maxWidth + kEpsilon) {
        text.pop_back();
        while (!text.empty() && text.back() == U' ') text.pop_back();
    }
    return {marked(), font.width(marked(), size)};
}

struct Cell {
    std::u32string text;
    CellFont font;
    bool centred = false;
    double size = kCellFontSize;
    std::vector<Line> lines;
    std::size_t shownLines = 0;
};

double naturalWidth(const Cell& cell) {
    double widest = 0;
    std::size_t start = 0;
    while (start <= cell.text.size()) {
        const std::size_t end = std::min(cell.text.find(U'\n', start), cell.text.size());
        widest =
            std::max(widest, cell.font.width(cell.text.substr(start, end - start), kCellFontSize));
        start = end + 1;
    }
    return widest + 2 * kCellPadding;
}

double cellHeight(const Cell& cell, std::size_t lineCount) {
    return static_cast<double>(lineCount) * cell.font.lineHeight(cell.size) + 2 * kCellPadding;
}

// Each column takes its natural width (its widest text on one line), all
// scaled by one factor to the content width, as long as that leaves every
// column at least as wide as its header. One long text would otherwise squeeze
// the others to slivers: then the six named columns keep their natural widths
// and the description wraps in what remains; where even that is too little,
// every column keeps at least its header's width (the description a quarter
// of the line) and the rest is shared in proportion to the natural widths.
std::array<double, kColumns> columnWidths(const std::array<double, kColumns>& natural,
                                          const std::array<double, kColumns>& header) {
    constexpr int kDescription = kColumns - 1;
    std::array<double, kColumns> widths{};
    const double total = std::accumulate(natural.begin(), natural.end(), 0.0);
    bool fits = true;
    for (int c = 0; c < kColumns; ++c) {
        widths[c] = natural[c] * kContentWidth / total;
        fits = fits && widths[c] + kEpsilon >= header[c];
    }
    if (fits) return widths;

    std::array<double, kColumns> floor = header;
    floor[kDescription] =
        std::max(header[kDescription], std::min(natural[kDescription], kContentWidth / 4));
    const double named = total - natural[kDescription];
    if (kContentWidth - named >= floor[kDescription]) {
        widths = natural;
        widths[kDescription] = kContentWidth - named;
        return widths;
    }

    // Columns that would fall below their floor are held there, one round at
    // a time, and the others share what is left.
    std::array<bool, kColumns> held{};
    for (bool changed = true; changed;) {
        changed = false;
        double heldWidth = 0;
        double freeNatural = 0;
        for (int c = 0; c < kColumns; ++c) {
            if (held[c])
                heldWidth += floor[c];
            else
                freeNatural += natural[c];
        }
        const double factor = freeNatural > 0 ? (kContentWidth - heldWidth) / freeNatural : 0;
        for (int c = 0; c < kColumns; ++c) {
            widths[c] = held[c] ? floor[c] : natural[c] * factor;
            if (!held[c] && widths[c] + kEpsilon < floor[c]) held[c] = changed = true;
        }
    }
    // Headers that together outgrow the line (not with these texts) share it.
    const double sum = std::accumulate(widths.begin(), widths.end(), 0.0);
    for (double& w : widths) w *= kContentWidth / sum;
    return widths;
}

void HPDF_STDCALL recordError(HPDF_STATUS error, HPDF_STATUS, void* data) {
    auto* status = static_cast<HPDF_STATUS*>(data);
    if (*status == HPDF_OK) *status = error;
}

// One document being written. Owns the libharu handle and the temporary font
// files, which must outlive it until it is freed.
class ReportWriter {
public:
    ReportWriter() { m_doc = HPDF_New(recordError, &m_error); }
    ~ReportWriter() {
        if (m_doc) HPDF_Free(m_doc);
    }
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    QByteArray write(const QStringList& scheduleRow, const QByteArray& titleFont);

private:
    HPDF_Font loadTrueType(const QByteArray& bytes, const char* encoding);
    PdfFont* unicodeFont();
    PdfFont* fallbackFont();
    PdfFont* loadUnicodeFont(const QString& resource);
    void drawTitle(HPDF_Page page, const QByteArray& titleFont, double top, double* bottom);
    void drawTable(HPDF_Page page, const QStringList& row, double top);
    void drawCell(HPDF_Page page, const Cell& cell, double left, double top, double width,
                  double height);
    QByteArray save();

    // Declared first: destroyed after the document that may still read them.
    std::vector<std::unique_ptr<QTemporaryFile>> m_fontFiles;
    HPDF_Doc m_doc = nullptr;
    HPDF_STATUS m_error = HPDF_OK;
    std::unique_ptr<PdfFont> m_regular;
    std::unique_ptr<PdfFont> m_bold;
    std::unique_ptr<PdfFont> m_unicode;
    std::unique_ptr<PdfFont> m_fallback;
    bool m_unicodeTried = false;
    bool m_fallbackTried = false;
    bool m_utfEncodings = false;
    // The Unicode fonts with the bytes they were loaded from.
    std::vector<std::pair<PdfFont*, QByteArray>> m_unicodeFiles;
};

// libharu reads TrueType only from a file: the bytes go to a private
// temporary file that is removed as soon as the font is loaded (libharu keeps
// its own handle open for embedding). A font that does not load gives null
// and leaves the document usable.
HPDF_Font ReportWriter::loadTrueType(const QByteArray& bytes, const char* encoding) {
    auto file = std::make_unique<QTemporaryFile>();
    if (!file->open() || file->write(bytes) != bytes.size() || !file->flush()) return nullptr;
    file->close();
    const QByteArray path = QFile::encodeName(file->fileName());
    const char* name = HPDF_LoadTTFontFromFile(m_doc, path.constData(), HPDF_TRUE);
    HPDF_Font font = name ? HPDF_GetFont(m_doc, name, encoding) : nullptr;
    file->remove();  // may fail where open files cannot be removed; then at destruction
    m_fontFiles.push_back(std::move(file));
    if (!font) {
        HPDF_ResetError(m_doc);
        m_error = HPDF_OK;
    }
    return font;
}

PdfFont* ReportWriter::loadUnicodeFont(const QString& resource) {
    std::unique_ptr<PdfFont> loaded;
    QFile file(resource);
    // The UTF-8 encoder can be registered once per document only.
    if (!m_utfEncodings) m_utfEncodings = HPDF_UseUTFEncodings(m_doc) == HPDF_OK;
    if (file.open(QIODevice::ReadOnly) && m_utfEncodings) {
        const QByteArray bytes = file.readAll();
        if (HPDF_Font font = loadTrueType(bytes, "UTF-8")) {
            loaded = std::make_unique<PdfFont>(font, true);
            m_unicodeFiles.emplace_back(loaded.get(), bytes);
        }
    }
    HPDF_ResetError(m_doc);
    m_error = HPDF_OK;
    return loaded.release();
}

PdfFont* ReportWriter::unicodeFont() {
    if (!m_unicodeTried) {
        m_unicodeTried = true;
        initReportResources();
        m_unicode.reset(loadUnicodeFont(QStringLiteral(":/report/DejaVuSans.ttf")));
    }
    return m_unicode.get();
}

// Chinese, Japanese and Korean characters, which the Unicode font lacks. Large,
// so loaded only for a cell that needs it.
PdfFont* ReportWriter::fallbackFont() {
    if (!m_fallbackTried) {
        m_fallbackTried = true;
        fonts::initCjkFallbackFont();
        m_fallback.reset(loadUnicodeFont(fonts::kCjkFallbackFontFile.toString()));
    }
    return m_fallback.get();
}

void ReportWriter::drawTitle(HPDF_Page page, const QByteArray& titleFont, double top,
                             double* bottom) {
    // The title font comes from the network: only a well-formed one reaches libharu.
    HPDF_Font handle =
        looksLikeTrueType(titleFont) ? loadTrueType(titleFont, "WinAnsiEncoding") : nullptr;
    std::unique_ptr<PdfFont> own;
    PdfFont* font = m_regular.get();
    if (handle) {
        own = std::make_unique<PdfFont>(handle, false);
        font = own.get();
    }
    const std::u32string title = U"Maintenance Schedule Details";
    // Set at the default size, then scaled uniformly to the content width.
    const double naturalWidth = font->width(title, kDefaultFontSize);
    const double size = kDefaultFontSize * kContentWidth / naturalWidth;
    const double width = font->width(title, size);
    const QByteArray bytes = font->encode(title);
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, font->handle(), static_cast<HPDF_REAL>(size));
    HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(kPageMargin + (kContentWidth - width) / 2),
                      static_cast<HPDF_REAL>(top - font->ascent(size)), bytes.constData());
    HPDF_Page_EndText(page);
    *bottom = top - font->lineHeight(size);
}

void ReportWriter::drawCell(HPDF_Page page, const Cell& cell, double left, double top, double width,
                            double height) {
    if (cell.shownLines == 0) return;
    const double lineHeight = cell.font.lineHeight(cell.size);
    const double textHeight = static_cast<double>(cell.shownLines) * lineHeight;
    double y = cell.centred ? top - (height - textHeight) / 2 : top - kCellPadding;
    // Text never runs over a neighbouring cell, however narrow the column.
    HPDF_Page_GSave(page);
    HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(top - height),
                        static_cast<HPDF_REAL>(width), static_cast<HPDF_REAL>(height));
    HPDF_Page_Clip(page);
    HPDF_Page_EndPath(page);
    HPDF_Page_BeginText(page);
    for (std::size_t i = 0; i < cell.shownLines; ++i) {
        const Line& line = cell.lines[i];
        double x = cell.centred ? left + (width - line.width) / 2 : left + kCellPadding;
        const double baseline = y - cell.font.ascent(cell.size);
        for (const CellFont::Run& run : cell.font.runs(line.text)) {
            const QByteArray bytes = run.font->encode(run.text);
            HPDF_Page_SetFontAndSize(page, run.font->handle(), static_cast<HPDF_REAL>(cell.size));
            HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(baseline),
                              bytes.constData());
            x += run.font->width(run.text, cell.size);
        }
        y -= lineHeight;
    }
    HPDF_Page_EndText(page);
    HPDF_Page_GRestore(page);
}

void ReportWriter::drawTable(HPDF_Page page, const QStringList& row, double top) {
    const QStringList header = scheduleReportHeader();
    std::array<std::array<Cell, kColumns>, 2> cells;
    for (int c = 0; c < kColumns; ++c) {
        Cell& head = cells[0][c];
        head.text = cellText(header[c]);
        head.font = CellFont({m_bold.get()});
        head.centred = true;
        Cell& data = cells[1][c];
        data.text = cellText(c < row.size() ? row[c] : QString());
        data.font = CellFont({m_regular.get()});
        // Texts beyond the standard encoding (Greek, Cyrillic, CJK, emoji)
        // are set in the Unicode font rather than lost, and characters that
        // font lacks in the fallback font.
        if (!fitsWinAnsi(data.text)) {
            if (PdfFont* unicode = unicodeFont()) {
                std::vector<PdfFont*> fonts = {unicode};
                const bool lacking = std::ranges::any_of(data.text, [&](char32_t c) {
                    return c != U'\n' && c <= 0xFFFF && !unicode->covers(c);
                });
                if (lacking)
                    if (PdfFont* fallback = fallbackFont()) fonts.push_back(fallback);
                data.font = CellFont(std::move(fonts));
            }
        }
    }

    std::array<double, kColumns> natural{};
    std::array<double, kColumns> headerWidths{};
    for (int c = 0; c < kColumns; ++c) {
        headerWidths[c] = naturalWidth(cells[0][c]);
        natural[c] = std::max(headerWidths[c], naturalWidth(cells[1][c]));
    }
    const std::array<double, kColumns> widths = columnWidths(natural, headerWidths);

    // Row heights: the tallest cell, cut at the bottom margin.
    std::array<double, 2> heights{};
    double room = top - kPageMargin;
    for (std::size_t r = 0; r < cells.size(); ++r) {
        double natural = 2 * kCellPadding;
        for (int c = 0; c < kColumns; ++c) {
            Cell& cell = cells[r][c];
            const double room = widths[c] - 2 * kCellPadding;
            const double widest = widestPiece(cell.text, cell.font, kCellFontSize);
            if (widest > room + kEpsilon)
                cell.size = std::max(kSmallestCellFontSize, kCellFontSize * room / widest);
            cell.lines = wrapText(cell.text, room, cell.font, cell.size);
            natural = std::max(natural, cellHeight(cell, cell.lines.size()));
        }
        heights[r] = std::min(natural, std::max(room, 0.0));
        room -= heights[r];
        for (int c = 0; c < kColumns; ++c) {
            Cell& cell = cells[r][c];
            const double lineHeight = cell.font.lineHeight(cell.size);
            const double fit = std::floor((heights[r] - 2 * kCellPadding + kEpsilon) / lineHeight);
            cell.shownLines =
                std::min(cell.lines.size(), static_cast<std::size_t>(std::max(fit, 0.0)));
            if (cell.shownLines > 0 && cell.shownLines < cell.lines.size()) {
                Line& last = cell.lines[cell.shownLines - 1];
                last = withEllipsis(last, widths[c] - 2 * kCellPadding, cell.font, cell.size);
            }
        }
    }

    double y = top;
    for (std::size_t r = 0; r < cells.size(); ++r) {
        double x = kPageMargin;
        for (int c = 0; c < kColumns; ++c) {
            drawCell(page, cells[r][c], x, y, widths[c], heights[r]);
            x += widths[c];
        }
        y -= heights[r];
    }

    const double bottom = y;
    HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(kRuleWidth));
    HPDF_Page_SetRGBStroke(page, 0, 0, 0);
    HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(kPageMargin), static_cast<HPDF_REAL>(bottom),
                        static_cast<HPDF_REAL>(kContentWidth),
                        static_cast<HPDF_REAL>(top - bottom));
    double x = kPageMargin;
    for (int c = 0; c + 1 < kColumns; ++c) {
        x += widths[c];
        HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(top));
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(bottom));
    }
    const double between = top - heights[0];
    HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(kPageMargin), static_cast<HPDF_REAL>(between));
    HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(kPageMargin + kContentWidth),
                     static_cast<HPDF_REAL>(between));
    HPDF_Page_Stroke(page);
}

QByteArray ReportWriter::save() {
    for (auto& [font, bytes] : m_unicodeFiles) font->includeCompositeParts(bytes);
    if (HPDF_SaveToStream(m_doc) != HPDF_OK || m_error != HPDF_OK) return {};
    QByteArray out;
    out.reserve(static_cast<qsizetype>(HPDF_GetStreamSize(m_doc)));
    for (;;) {
        std::array<HPDF_BYTE, 16384> chunk;
        HPDF_UINT32 size = chunk.size();
        const HPDF_STATUS status = HPDF_ReadFromStream(m_doc, chunk.data(), &size);
        out.append(reinterpret_cast<const char*>(chunk.data()), size);
        if (status == HPDF_STREAM_EOF) break;
        if (status != HPDF_OK) return {};
    }
    return out;
}

QByteArray ReportWriter::write(const QStringList& scheduleRow, const QByteArray& titleFont) {
    if (!m_doc) return {};
    HPDF_SetCompressionMode(m_doc, HPDF_COMP_ALL);
    // The document describes nothing about itself, not even its producer.
    HPDF_Dict info = m_doc->info;
    if (info) HPDF_Dict_RemoveElement(info, "Producer");
    HPDF_ResetError(m_doc);
    m_error = HPDF_OK;

    HPDF_Font regular = HPDF_GetFont(m_doc, "Helvetica", "WinAnsiEncoding");
    HPDF_Font bold = HPDF_GetFont(m_doc, "Helvetica-Bold", "WinAnsiEncoding");
    if (!regular || !bold) return {};
    m_regular = std::make_unique<PdfFont>(regular, false);
    m_bold = std::make_unique<PdfFont>(bold, false);

    HPDF_Page page = HPDF_AddPage(m_doc);
    if (!page) return {};
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(kPageWidth));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(kPageHeight));

    double titleBottom = 0;
    drawTitle(page, titleFont, kPageHeight - kPageMargin, &titleBottom);
    drawTable(page, scheduleRow, titleBottom - kTitleGap);
    if (m_error != HPDF_OK) return {};
    return save();
}

}  // namespace

QStringList scheduleReportHeader() {
    return {QStringLiteral("Task ID"),
            QStringLiteral("Frequency"),
            QStringLiteral("Parties"),
            QStringLiteral("Priority"),
            QStringLiteral("Resources"),
            QStringLiteral("Status"),
            QString()};
}

QByteArray writeSchedulePdf(const QStringList& scheduleRow, const QByteArray& titleFont) {
    ReportWriter writer;
    return writer.write(scheduleRow, titleFont);
}

}  // namespace korvane::report
