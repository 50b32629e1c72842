// The world reader: the text splitter Field, the reading of one field as a number, TrimExtraSpace,
// and LoadWorld on small world files written for each case. Every file read here is also read
// the plain way, line by line with Field, and the two readings must agree in everything.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "game_fixture.h"
#include "world_field_walk.h"

namespace quillmoor::testing {
namespace {

struct FieldCase {
    const char* name;
    std::string strg;
    std::string sep;
    int16_t cnt;
    std::string result;
    int16_t cntAfter;
};

// GoogleTest prints a case by its name, not as the bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class FieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldTest, ReturnsTheFieldAndCountsDown) {
    const FieldCase& c = GetParam();
    int16_t cnt = c.cnt;
    EXPECT_EQ(Field(c.strg, c.sep, cnt), c.result);
    EXPECT_EQ(cnt, c.cntAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldTest,
    ::testing::Values(
        // Found: the count ends at 0.
        FieldCase{"First", "a.b.c", ".", 1, "a", 0}, FieldCase{"Last", "a.b.c", ".", 3, "c", 0},
        FieldCase{"BlanksKept", " 12 .x", ".", 1, " 12 ", 0},
        FieldCase{"EmptyBetweenTwo", "a..c", ".", 2, "", 0},
        FieldCase{"EmptyText", "", ".", 1, "", 0},
        FieldCase{"CaseMatters", "aXbxc", "x", 1, "aXb", 0},
        // Not found: the old count less the separators of the wrapped text (".a.b.c." has 4).
        FieldCase{"NoSeparator", "abc", ".", 2, "", 0},
        FieldCase{"OnePastTheLast", "a.b.c", ".", 4, "", 0},
        FieldCase{"TwoPastTheLast", "a.b.c", ".", 5, "", 1},
        FieldCase{"FarPastTheLast", "a.b.c", ".", 100, "", 96},
        // Refused at once: the count is untouched.
        FieldCase{"CountZero", "a.b.c", ".", 0, "", 0},
        FieldCase{"CountNegative", "a.b.c", ".", -3, "", -3},
        FieldCase{"CountLowest", "a.b.c", ".", INT16_MIN, "", INT16_MIN},
        FieldCase{"EmptySeparator", "a.b.c", "", 1, "", 1},
        FieldCase{"LongSeparator", "a..b", "..", 1, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    std::string text;
    int32_t value;  // only compared while in the 16-bit range
    bool inRange;
};

// GoogleTest prints a case by its name, not as the bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumberTest, ReadsSignAndDigitsIgnoringBlanks) {
    const NumberCase& c = GetParam();
    const NumberReading r = ReadNumber(c.text);
    EXPECT_EQ(r.InRange(), c.inRange) << "value " << r.value;
    if (c.inRange) {
        EXPECT_EQ(r.value, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumberTest,
    ::testing::Values(
        NumberCase{"Empty", "", 0, true}, NumberCase{"Blanks", "   ", 0, true},
        NumberCase{"Letters", "abc", 0, true}, NumberCase{"LetterFirst", "x12", 0, true},
        NumberCase{"Digits", "12", 12, true}, NumberCase{"LeadingZeros", "007", 7, true},
        NumberCase{"BlanksBetween", " 1 2 ", 12, true},
        NumberCase{"TabsAndLineEnds", "1\t2\n3", 123, true}, NumberCase{"Minus", "-5", -5, true},
        NumberCase{"Plus", "+7", 7, true}, NumberCase{"BlankAfterMinus", " - 5", -5, true},
        NumberCase{"MinusAfter", "5-", 5, true}, NumberCase{"TwoMinuses", "--5", 0, true},
        NumberCase{"PlusMinus", "+-5", 0, true}, NumberCase{"StopsAtComma", "12,5", 12, true},
        NumberCase{"StopsAtSlash", "3/4", 3, true}, NumberCase{"StopsAtBracket", "7)", 7, true},
        NumberCase{"StopsAtLetter", "9abc", 9, true}, NumberCase{"Highest", "32767", 32767, true},
        NumberCase{"Lowest", "-32768", -32768, true},
        NumberCase{"OneAboveHighest", "32768", 0, false},
        NumberCase{"OneBelowLowest", "-32769", 0, false},
        NumberCase{"BlanksMakeItTooBig", "3 2 7 6 8", 0, false},
        // Far too long: it must not wrap round into the range.
        NumberCase{"TwentyDigits", "99999999999999999999", 0, false},
        NumberCase{"AboveFourBillion", "4294967298", 0, false},
        NumberCase{"BelowMinusFourBillion", "-4294967295", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrimExtraSpace, TrimsAndCompactsSpacesOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"    ", ""},
        {"abc", "abc"},
        {"  a  b  ", "a b"},
        {"a    b c", "a b c"},
        {"a \t b", "a \t b"},
        {"\t a \t", "\t a \t"},
        {" \t ", "\t"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TrimExtraSpace(in), out) << '"' << in << '"';
}

// A grid with marks where no room square is, so a test sees what a load wrote and what it left.
WorldGrid MarkedGrid() {
    WorldGrid g{};
    for (auto& column : g)
        column.fill(77);
    return g;
}

std::string FileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The one-pass reading of `file` and the walk of its bytes with Field give the same lines,
// fields, texts, errors and grid.
void ExpectSameAsFieldWalk(const std::string& file) {
    SCOPED_TRACE(file);
    const WorldScan walk = fieldwalk::Scan(FileBytes(file), file);
    EXPECT_EQ(fieldwalk::Difference(ScanWorld(file), walk), "");
    const auto error = FirstLoadError(walk);
    WorldGrid world = MarkedGrid();
    EXPECT_EQ(LoadWorld(file, world), error);
    WorldGrid expected = MarkedGrid();
    if (!error) {
        for (int i = 1; i <= kMapRows; ++i) {
            for (int j = 1; j <= kMapColumns; ++j)
                expected[j][i] = static_cast<int16_t>(walk.lines[i - 1].fields[j - 1].value);
        }
    }
    EXPECT_EQ(world, expected);
}

// One room file whose lines each show one reading rule; the expected rows follow it.
std::vector<std::string> RuleLines() {
    std::vector<std::string> lines = {
        "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20",  // exactly 20 fields
        "3.3.3",                                               // three fields, then doors
        "",                                                    // an empty line: all doors
        "21.22.23.24.25.26.27.28.29.30.31.32.33.34.35.36.37.38.39.40.99999.x",  // past 20: unread
        " 1 2 .\t3\t. 4 5 6 ",      // blanks inside numbers
        "-5.+7.-32768.32767.- 1",   // signs; no check of the codes
        "12,5.3/4.7).9abc.abc.x1",  // the rest of a field is ignored
        "..5..6",                   // empty fields
    };
    while (lines.size() < 15)
        lines.push_back("2.2.2.2.2.2.2.2.2.2.2.2.2.2.2.2.2.2.2.2");
    return lines;
}

std::array<std::array<int16_t, 20>, 15> RuleRows() {
    std::array<std::array<int16_t, 20>, 15> rows{};
    for (int j = 0; j < 20; ++j)
        rows[0][j] = static_cast<int16_t>(j + 1);
    rows[1] = {3, 3, 3};
    for (int j = 0; j < 20; ++j)
        rows[3][j] = static_cast<int16_t>(j + 21);
    rows[4] = {12, 3, 456};
    rows[5] = {-5, 7, -32768, 32767, -1};
    rows[6] = {12, 3, 7, 9};
    rows[7] = {0, 0, 5, 0, 6};
    for (int i = 8; i < 15; ++i)
        rows[i].fill(2);
    return rows;
}

struct LayoutCase {
    const char* name;
    std::string lineEnd;
    bool finalEnd;    // the fifteenth line has its end mark
    bool extraLines;  // lines past the fifteenth, which are never read
};

// GoogleTest prints a case by its name, not as the bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadWorldLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LoadWorldLayout, FillsExactlyTheMapFromTheFirstFifteenLines) {
    const LayoutCase& c = GetParam();
    std::vector<std::string> lines = RuleLines();
    if (c.extraLines) {
        lines.push_back("99999999.99999999");
        lines.push_back("\x01\xff garbage -40000");
    }
    TempDir dir;
    const std::string file = dir.Write("Room.dat", JoinLines(lines, c.lineEnd, c.finalEnd));

    WorldGrid world = MarkedGrid();
    ASSERT_EQ(LoadWorld(file, world), std::nullopt);

    const auto rows = RuleRows();
    for (int i = 1; i <= 15; ++i) {
        for (int j = 1; j <= 20; ++j) {
            EXPECT_EQ(world[j][i], rows[i - 1][j - 1]) << "column " << j << ", row " << i;
        }
    }
    for (int k = 0; k <= 20; ++k)
        EXPECT_EQ(world[k][0], 77) << "row 0, column " << k;
    for (int k = 0; k <= 15; ++k)
        EXPECT_EQ(world[0][k], 77) << "column 0, row " << k;
    ExpectSameAsFieldWalk(file);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, LoadWorldLayout,
                         ::testing::Values(LayoutCase{"CrLf", "\r\n", true, true},
                                           LayoutCase{"CrLfNoFinalEnd", "\r\n", false, false},
                                           LayoutCase{"CrOnly", "\r", true, true},
                                           LayoutCase{"LfOnly", "\n", true, true},
                                           LayoutCase{"LfOnlyNoFinalEnd", "\n", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FatalCase {
    const char* name;
    std::string text;
    std::vector<std::string> said;  // what the message must name, besides the file
};

std::string FifteenLinesWith(int line, int field, const std::string& number) {
    std::vector<std::string> lines = Room().Lines();
    // Field `field` of an all-grass line is the "2" at 2 * (field - 1).
    lines[line - 1].replace(static_cast<size_t>(2 * (field - 1)), 1, number);
    return JoinLines(lines, "\r\n");
}

// GoogleTest prints a case by its name, not as the bytes of the struct.
void PrintTo(const FatalCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadWorldFatal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(LoadWorldFatal, NamesTheCauseAndLeavesWorldUntouched) {
    const FatalCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.Write("Room.dat", c.text);
    WorldGrid world = MarkedGrid();
    world[3][4] = 5;
    const WorldGrid before = world;

    const auto error = LoadWorld(file, world);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(file), std::string::npos) << *error;
    for (const std::string& s : c.said)
        EXPECT_NE(error->find(s), std::string::npos) << *error;
    EXPECT_LT(error->size(), 400u) << "the message quotes too much of the file";
    EXPECT_EQ(world, before);
    ExpectSameAsFieldWalk(file);
}

std::vector<std::string> FourteenGrassLines() {
    std::vector<std::string> lines = Room().Lines();
    lines.pop_back();
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadWorldFatal,
    ::testing::Values(
        FatalCase{"FourteenLines", JoinLines(FourteenGrassLines(), "\r\n"), {"14 lines"}},
        FatalCase{
            "FourteenLinesNoFinalEnd", JoinLines(FourteenGrassLines(), "\n", false), {"14 lines"}},
        FatalCase{"Empty", "", {}},
        FatalCase{"AboveTheRange", FifteenLinesWith(3, 5, "32768"), {"line 3", "field 5", "32768"}},
        FatalCase{
            "BelowTheRange", FifteenLinesWith(15, 20, "-32769"), {"line 15", "field 20", "-32769"}},
        FatalCase{"BlanksMakeItTooBig", FifteenLinesWith(1, 1, "40 000"), {"line 1", "field 1"}},
        FatalCase{
            "FarTooLong", FifteenLinesWith(2, 7, std::string(40, '9')), {"line 2", "field 7"}},
        // Rows are read in order: the bad number comes before the short file is noticed.
        FatalCase{"BadNumberInAShortFile",
                  JoinLines({"2.2.2", "2.70000.2"}, "\r\n"),
                  {"line 2", "field 2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadWorld, MissingFileGivesTheSystemsReason) {
    TempDir dir;
    const std::string file = dir.File("Room1.dat");
    WorldGrid world = MarkedGrid();
    const auto error = LoadWorld(file, world);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(file), std::string::npos) << *error;
    EXPECT_NE(error->find(std::strerror(ENOENT)), std::string::npos) << *error;
    EXPECT_EQ(world, MarkedGrid());
}

// A host that keeps the rooms elsewhere names them and the way out in its own words.
TEST(LoadWorld, AHostsOwnWordsNameTheFileAndTheWayOut) {
    TempDir dir;
    const WorldWords web{true, "put it beside index.html on the web server", "reload the page"};
    WorldGrid world = MarkedGrid();
    const auto missing = LoadWorld(dir.File("Room1.dat"), world, web);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(*missing, std::string("The world file Room1.dat cannot be opened (") +
                            std::strerror(ENOENT) +
                            "); put it beside index.html on the web server and reload the page.");
    const auto binary = LoadWorld(dir.Write("Room2.dat", std::string("2.2\0.2\n", 6)), world, web);
    ASSERT_TRUE(binary.has_value());
    EXPECT_EQ(binary->find(dir.path()), std::string::npos) << *binary;
    EXPECT_NE(binary->find("The world file Room2.dat is not plain text"), std::string::npos)
        << *binary;
    EXPECT_NE(binary->find("reload the page."), std::string::npos) << *binary;
    EXPECT_EQ(world, MarkedGrid());
}

TEST(LoadWorld, FolderInPlaceOfTheFileFailsCleanly) {
    TempDir dir;
    WorldGrid world = MarkedGrid();
    const auto error = LoadWorld(dir.path(), world);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(dir.path()), std::string::npos) << *error;
    EXPECT_EQ(world, MarkedGrid());
}

TEST(LoadWorld, HugeLinesLoadOrFailWithAShortMessage) {
    TempDir dir;
    std::vector<std::string> lines = Room().Lines();
    std::string manyFields;
    for (int i = 0; i < 500'000; ++i)
        manyFields += "7.";
    lines[0] = manyFields;                         // 1 MB, of which 20 fields count
    lines[1] = std::string(1'000'000, ' ') + "4";  // one field of blanks, then a digit
    WorldGrid world{};
    ASSERT_EQ(LoadWorld(dir.Write("Wide.dat", JoinLines(lines, "\r\n")), world), std::nullopt);
    ExpectSameAsFieldWalk(dir.File("Wide.dat"));
    for (int j = 1; j <= 20; ++j) {
        EXPECT_EQ(world[j][1], 7);
        EXPECT_EQ(world[j][2], j == 1 ? 4 : 0);
    }

    lines[0] = std::string(1'000'000, '1');  // one number of a million digits
    const WorldGrid before = world;
    const auto error = LoadWorld(dir.Write("Long.dat", JoinLines(lines, "\r\n")), world);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("line 1"), std::string::npos) << error->substr(0, 300);
    EXPECT_LT(error->size(), 400u);
    EXPECT_EQ(world, before);
    ExpectSameAsFieldWalk(dir.File("Long.dat"));
}

TEST(LoadWorld, BinaryFilesLoadOrFailCleanly) {
    TempDir dir;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    int loaded = 0;
    for (int n = 0; n < 40; ++n) {
        std::string bytes(static_cast<size_t>(1000 + 3000 * n), '\0');
        if (n > 0) {
            for (char& b : bytes)
                b = static_cast<char>(byte(random));
        }
        const std::string file = dir.Write("Bin" + std::to_string(n) + ".dat", bytes);
        WorldGrid world = MarkedGrid();
        const auto error = LoadWorld(file, world);
        if (error) {
            EXPECT_NE(error->find(file), std::string::npos) << error->substr(0, 300);
            EXPECT_LT(error->size(), 400u);
            EXPECT_EQ(world, MarkedGrid());
        } else {
            ++loaded;
            EXPECT_EQ(world[0][0], 77);
        }
        ExpectSameAsFieldWalk(file);
    }
    RecordProperty("loaded", loaded);
}

TEST(TileKinds, EveryCodeHasItsKind) {
    for (int code = -2; code <= 60; ++code) {
        TileKind want = TileKind::Blocking;
        if ((code >= 2 && code <= 9) || code == 31) want = TileKind::Walkable;
        if (code >= 41 && code <= 45) want = TileKind::Key;
        if (code == 0) want = TileKind::Door;
        if (code == 27 || code == 28 || code == 29 || code == 30 || code == 47) {
            want = TileKind::Figure;
        }
        EXPECT_EQ(KindOf(static_cast<int16_t>(code)), want) << "code " << code;
        EXPECT_EQ(HasPicture(static_cast<int16_t>(code)), code >= 0 && code <= 56);
    }
    EXPECT_EQ(KindOf(INT16_MAX), TileKind::Blocking);
    EXPECT_EQ(KindOf(INT16_MIN), TileKind::Blocking);
}

}  // namespace
}  // namespace quillmoor::testing

namespace quillmoor::testing {
namespace {

// A file whose first line never ends (a binary blob, a device) is refused instead of read forever;
// a line of exactly 4 MiB is still a room's line.
TEST(LoadWorld, ALineWithoutEndIsRefusedAfterFourMebibytes) {
    TempDir dir;
    WorldGrid world{};
    const std::string endless = dir.Write("Endless.dat", std::string(kMaxLineBytes + 1, '0'));
    const auto error = LoadWorld(endless, world);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("line 1 longer than 4 MiB"), std::string::npos) << *error;
    EXPECT_EQ(world, WorldGrid{});
    ExpectSameAsFieldWalk(endless);

    // Nineteen grass squares, then a twentieth field of zeros that reads as 2.
    std::string line;
    for (int j = 1; j < kMapColumns; ++j)
        line += "2.";
    line += std::string(kMaxLineBytes - line.size() - 1, '0') + "2";
    ASSERT_EQ(
        LoadWorld(dir.Write("Padded.dat", JoinLines(std::vector<std::string>(15, line), "\r\n")),
                  world),
        std::nullopt);
    EXPECT_EQ(world, Room(tile::Grass).codes);
}

// Texts that cross the reader's 64 KiB buffers anywhere: line ends, CR LF pairs and runs of
// digits split between two reads, long lines and fields, all the characters that matter.
std::string RandomWorldText(std::mt19937& random) {
    static const std::string kAlphabet = "0123456789000000......  \t+-x/:\xb0\xb9\r\n\xef";
    std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 30000);
    std::string text;
    for (int line = 0; line < 16; ++line) {
        const int n = length(random) < 2000 ? length(random) : length(random) / 200;
        for (int k = 0; k < n; ++k) {
            const char c = kAlphabet[pick(random)];
            if (c == '0') {
                text.append(static_cast<size_t>(length(random) % 40), '0' + k % 10);
            } else if (c != '\r' && c != '\n') {
                text += c;
            }
        }
        text += (line % 3 == 0) ? "\r\n" : (line % 3 == 1) ? "\n" : "\r";
    }
    return text;
}

TEST(OnePassReader, AgreesWithTheFieldWalk) {
    TempDir dir;
    ExpectSameAsFieldWalk(QUILLMOOR_SOURCE_DIR "/assets/Room1.dat");
    ExpectSameAsFieldWalk(QUILLMOOR_SOURCE_DIR "/assets/Room2.dat");

    std::mt19937 random(11);
    for (int n = 0; n < 40; ++n)
        ExpectSameAsFieldWalk(
            dir.Write("Random" + std::to_string(n) + ".dat", RandomWorldText(random)));

    // Codes of one to six digits, with leading zeros and with something after the digits, each
    // also as the line's last field.
    std::vector<std::string> lengths(15, "0.00.000.0000.00000.000000.9999.99999.32767.1234x.12 ");
    lengths[1] = "7.0009.65535.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.0042";
    lengths[2] = "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.2000.21";
    ExpectSameAsFieldWalk(dir.Write("Lengths.dat", JoinLines(lengths, "\r\n")));

    // At the edge of the first read: a CR and its LF on either side, a number cut in two.
    const std::string grass = Room().Lines()[0];
    constexpr size_t kRead = 64 * 1024;
    std::string crlf(kRead - 1, ' ');
    ExpectSameAsFieldWalk(dir.Write("CrLf.dat", crlf + "\r\n" + Room().Text()));
    ExpectSameAsFieldWalk(
        dir.Write("Number.dat", std::string(kRead - 3, '.') + "123456.7\r\n" + Room().Text()));
    ExpectSameAsFieldWalk(
        dir.Write("Code.dat", std::string(kRead - 3, ' ') + ".1234.5\r\n" + Room().Text()));
    // The longest line, and one byte more; a NUL just inside and just past the limit.
    std::string longest = grass + "." + std::string(kMaxLineBytes - grass.size() - 1, '7');
    ExpectSameAsFieldWalk(dir.Write("Longest.dat", longest + "\r\n" + Room().Text()));
    ExpectSameAsFieldWalk(dir.Write("TooLong.dat", longest + "7\r\n" + Room().Text()));
    longest.back() = '\0';
    ExpectSameAsFieldWalk(dir.Write("NulInside.dat", longest + "\r\n"));
    longest.back() = '7';
    ExpectSameAsFieldWalk(dir.Write("NulPast.dat", longest + std::string(1, '\0') + "\r\n"));
}

// Bytes as an editor saves the room in another encoding.
std::string Utf16(const std::string& text, bool bigEndian, bool mark) {
    std::string out = mark ? (bigEndian ? "\xfe\xff" : "\xff\xfe") : "";
    for (char c : text)
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}
std::string Utf32(const std::string& text, bool bigEndian, bool mark) {
    std::string out;
    if (mark) out = bigEndian ? std::string("\0\0\xfe\xff", 4) : std::string("\xff\xfe\0\0", 4);
    for (char c : text)
        out += bigEndian ? std::string{'\0', '\0', '\0', c} : std::string{c, '\0', '\0', '\0'};
    return out;
}

TEST(LoadWorld, AFileThatIsNotPlainTextIsRefused) {
    Room room;
    room.Set(1, 1, 14).Set(20, 15, 33);
    const std::string text = room.Text();
    std::vector<std::string> nulIn15 = room.Lines();
    nulIn15[14][3] = '\0';
    std::vector<std::string> nulIn16 = room.Lines();
    nulIn16.push_back(std::string("\0\0\0", 3));
    const struct {
        const char* what;
        std::string bytes;
        const char* said;  // empty: the room loads as `room`
    } cases[] = {
        {"UTF-8 with a byte-order mark", "\xef\xbb\xbf" + text, ""},
        {"a NUL byte after the fifteenth line", JoinLines(nulIn16, "\r\n"), ""},
        {"UTF-16, little-endian, with its mark", Utf16(text, false, true), "saved as UTF-16"},
        {"UTF-16, big-endian, with its mark", Utf16(text, true, true), "saved as UTF-16"},
        {"UTF-16 without a mark", Utf16(text, false, false), "line 1 holds a NUL byte"},
        {"UTF-32, little-endian, with its mark", Utf32(text, false, true), "saved as UTF-32"},
        {"UTF-32, big-endian, with its mark", Utf32(text, true, true), "saved as UTF-32"},
        {"UTF-32 without a mark", Utf32(text, true, false), "line 1 holds a NUL byte"},
        {"a NUL byte in the fifteenth line", JoinLines(nulIn15, "\r\n"), "line 15 holds a NUL"},
        {"only NUL bytes", std::string(100, '\0'), "line 1 holds a NUL byte"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.Write("Room.dat", c.bytes);
        WorldGrid world = MarkedGrid();
        const auto error = LoadWorld(file, world);
        if (*c.said == '\0') {
            ASSERT_EQ(error, std::nullopt);
            for (int i = 1; i <= kMapRows; ++i) {
                for (int j = 1; j <= kMapColumns; ++j)
                    EXPECT_EQ(world[j][i], room.At(j, i));
            }
        } else {
            ASSERT_TRUE(error.has_value());
            for (const std::string& part : {file + " is not plain text", std::string(c.said),
                                            std::string("save it as plain text")}) {
                EXPECT_NE(error->find(part), std::string::npos) << *error;
            }
            EXPECT_EQ(world, MarkedGrid());
        }
        ExpectSameAsFieldWalk(file);
    }

    // A sparse file of a gigabyte is refused at its first byte, without reading the rest.
    const std::string sparse = dir.Write("Sparse.dat", "");
    std::filesystem::resize_file(sparse, 1u << 30);
    WorldGrid world{};
    const auto error = LoadWorld(sparse, world);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("line 1 holds a NUL byte"), std::string::npos) << *error;
}

// What text files that are plainly not rooms still read as: a room of doors, as always.
TEST(LoadWorld, WordsAndShortLinesStillReadAsDoors) {
    TempDir dir;
    std::vector<std::string> words(15, "The quick brown fox jumps over the lazy dog, 2x.");
    words[3] = "2x.3y";
    WorldGrid world = MarkedGrid();
    const std::string file = dir.Write("Words.dat", JoinLines(words, "\n"));
    ASSERT_EQ(LoadWorld(file, world), std::nullopt);
    for (int i = 1; i <= kMapRows; ++i) {
        for (int j = 1; j <= kMapColumns; ++j)
            EXPECT_EQ(world[j][i], (i == 4 && j <= 2) ? j + 1 : 0) << j << ", " << i;
    }
    ExpectSameAsFieldWalk(file);
}

}  // namespace
}  // namespace quillmoor::testing
