#include "report/schedule_pdf.h"

#include <hpdf.h>

#include <QFile>
#include <QHash>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "report/truetype_check.h"

// Resources compiled into a static library need an explicit reference.
static void initReportResources() { Q_INIT_RESOURCE(report_fonts); }

namespace korvane::report {

namespace {

constexpr double kDefaultFontSize = 12.0;
constexpr double kCellFontSize = 0.8 * kDefaultFontSize;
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

private:
    HPDF_Font m_font;
    bool m_unicode;
    double m_ascent = 0;
    double m_descent = 0;
    QHash<char32_t, double> m_advances;
};

struct Line {
    std::u32string text;
    double width = 0;
};

// Greedy word wrap: breaks at spaces, and inside a word only when the word
// alone is wider than the line. Every line holds at least one character so a
// very narrow column still shows its text.
std::vector<Line> wrapText(const std::u32string& text, double maxWidth, PdfFont& font,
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
            while (j < paragraph.size() && (paragraph[j] == U' ') == space) ++j;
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
Line withEllipsis(Line line, double maxWidth, PdfFont& font, double size) {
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
    PdfFont* font = nullptr;
    bool centred = false;
    std::vector<Line> lines;
    std::size_t shownLines = 0;
};

double naturalWidth(const Cell& cell) {
    double widest = 0;
    std::size_t start = 0;
    while (start <= cell.text.size()) {
        const std::size_t end = std::min(cell.text.find(U'\n', start), cell.text.size());
        widest =
            std::max(widest, cell.font->width(cell.text.substr(start, end - start), kCellFontSize));
        start = end + 1;
    }
    return widest + 2 * kCellPadding;
}

double cellHeight(const Cell& cell, std::size_t lineCount) {
    return static_cast<double>(lineCount) * cell.font->lineHeight(kCellFontSize) + 2 * kCellPadding;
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
    bool m_unicodeTried = false;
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

PdfFont* ReportWriter::unicodeFont() {
    if (!m_unicodeTried) {
        m_unicodeTried = true;
        initReportResources();
        QFile resource(QStringLiteral(":/report/DejaVuSans.ttf"));
        if (resource.open(QIODevice::ReadOnly) && HPDF_UseUTFEncodings(m_doc) == HPDF_OK) {
            if (HPDF_Font font = loadTrueType(resource.readAll(), "UTF-8"))
                m_unicode = std::make_unique<PdfFont>(font, true);
        }
        HPDF_ResetError(m_doc);
        m_error = HPDF_OK;
    }
    return m_unicode.get();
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
    const double lineHeight = cell.font->lineHeight(kCellFontSize);
    const double textHeight = static_cast<double>(cell.shownLines) * lineHeight;
    double y = cell.centred ? top - (height - textHeight) / 2 : top - kCellPadding;
    // Text never runs over a neighbouring cell, however narrow the column.
    HPDF_Page_GSave(page);
    HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(top - height),
                        static_cast<HPDF_REAL>(width), static_cast<HPDF_REAL>(height));
    HPDF_Page_Clip(page);
    HPDF_Page_EndPath(page);
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, cell.font->handle(), static_cast<HPDF_REAL>(kCellFontSize));
    for (std::size_t i = 0; i < cell.shownLines; ++i) {
        const Line& line = cell.lines[i];
        const double x = cell.centred ? left + (width - line.width) / 2 : left + kCellPadding;
        const QByteArray bytes = cell.font->encode(line.text);
        HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(x),
                          static_cast<HPDF_REAL>(y - cell.font->ascent(kCellFontSize)),
                          bytes.constData());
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
        head.font = m_bold.get();
        head.centred = true;
        Cell& data = cells[1][c];
        data.text = cellText(c < row.size() ? row[c] : QString());
        data.font = m_regular.get();
        // Texts beyond the standard encoding (Greek, Cyrillic, CJK, emoji)
        // are set in the Unicode font rather than lost.
        if (!fitsWinAnsi(data.text)) {
            if (PdfFont* unicode = unicodeFont()) data.font = unicode;
        }
    }

    // Natural widths, scaled by one factor to the content width.
    std::array<double, kColumns> widths{};
    double total = 0;
    for (int c = 0; c < kColumns; ++c) {
        widths[c] = std::max(naturalWidth(cells[0][c]), naturalWidth(cells[1][c]));
        total += widths[c];
    }
    for (double& w : widths) w *= kContentWidth / total;

    // Row heights: the tallest cell, cut at the bottom margin.
    std::array<double, 2> heights{};
    double room = top - kPageMargin;
    for (std::size_t r = 0; r < cells.size(); ++r) {
        double natural = 2 * kCellPadding;
        for (int c = 0; c < kColumns; ++c) {
            Cell& cell = cells[r][c];
            cell.lines =
                wrapText(cell.text, widths[c] - 2 * kCellPadding, *cell.font, kCellFontSize);
            natural = std::max(natural, cellHeight(cell, cell.lines.size()));
        }
        heights[r] = std::min(natural, std::max(room, 0.0));
        room -= heights[r];
        for (int c = 0; c < kColumns; ++c) {
            Cell& cell = cells[r][c];
            const double lineHeight = cell.font->lineHeight(kCellFontSize);
            const double fit = std::floor((heights[r] - 2 * kCellPadding + kEpsilon) / lineHeight);
            cell.shownLines =
                std::min(cell.lines.size(), static_cast<std::size_t>(std::max(fit, 0.0)));
            if (cell.shownLines > 0 && cell.shownLines < cell.lines.size()) {
                Line& last = cell.lines[cell.shownLines - 1];
                last = withEllipsis(last, widths[c] - 2 * kCellPadding, *cell.font, kCellFontSize);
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
