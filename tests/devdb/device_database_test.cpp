#include "devdb/device_database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/devdb/devdb_fixture.h"

namespace {

using namespace devdb_test;
using devdb::LoadDeviceDatabase;
using devdb::WriteDeviceDatabase;
using ::testing::HasSubstr;

using DeviceDatabaseTest = DeviceDatabaseFolder;

TEST_F(DeviceDatabaseTest, WrittenPairReadsBackTheSameTargetsInOrder) {
    const auto targets = SampleTargets();
    ASSERT_EQ(WriteDeviceDatabase(targets, Stem()), "");
    // A successful write must leave no .partial file beside the finished one.
    EXPECT_FALSE(fs::exists(folder_ / "DeviceData.xml.partial"));

    const auto db = LoadDeviceDatabase(Xml());
    ASSERT_TRUE(db) << db.Error();
    // Stops the test on a count mismatch, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(db.Targets().size(), targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const DeviceTarget& want = targets[i];
        const DeviceTarget& got = db.Targets()[i];
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.side_length, want.side_length);
        EXPECT_EQ(got.top_diameter, want.top_diameter);
        EXPECT_EQ(got.bottom_diameter, want.bottom_diameter);
        EXPECT_EQ(got.picture.width, want.picture.width);
        EXPECT_EQ(got.picture.height, want.picture.height);
        EXPECT_EQ(got.picture.pixels, want.picture.pixels);
    }
    // The name with markup characters is escaped in the XML, not spliced into it.
    EXPECT_THAT(ReadText(Xml()), HasSubstr("name=\"Seite \xC3\xBC &amp; &lt;&quot;2&quot;&gt;\""));
}

TEST_F(DeviceDatabaseTest, WriterRefusesWhatTheReaderWouldRefuseAndKeepsEarlierFiles) {
    // The refusals below need an earlier good file on disk, or there would be nothing for a failed
    // write to damage.
    ASSERT_EQ(WriteDeviceDatabase(SampleTargets(), Stem()), "");
    const std::string xml_before = ReadText(Xml());
    struct Case {
        const char* what;
        std::function<void(std::vector<DeviceTarget>&)> spoil;
        const char* error;
    };
    // Each case spoils one thing in an otherwise good list and looks for a part of the message.
    // Target numbers in messages count from one: t[2] takes the name of t[1], which the message
    // calls target 2. The lone \xC3 opens a two-byte UTF-8 sequence that the end of the string
    // cuts off.
    const Case cases[] = {
        {"duplicate", [](auto& t) { t[2].name = "mug"; }, "name already used by target 2"},
        {"empty name", [](auto& t) { t[0].name = ""; }, "name is empty"},
        {"control char", [](auto& t) { t[0].name = "a\nb"; }, "control character"},
        {"bad utf-8", [](auto& t) { t[0].name = "a\xC3"; }, "not valid UTF-8"},
        {"zero width", [](auto& t) { t[0].width = 0; }, "width must be above zero"},
        {"short picture", [](auto& t) { t[0].picture.pixels.pop_back(); }, "picture holds 11"},
        {"no picture", [](auto& t) { t[0].picture = {}; }, "pixels a side"},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, so that one fault cannot hide behind the one before it.
        auto targets = SampleTargets();
        c.spoil(targets);
        EXPECT_THAT(WriteDeviceDatabase(targets, Stem()), HasSubstr(c.error)) << c.what;
    }
    // Checked once after all the refusals: had one of them replaced the XML with different text,
    // it would show here.
    EXPECT_EQ(ReadText(Xml()), xml_before);
}

// Each broken pair fails the load with its own line, naming the file at fault.
TEST_F(DeviceDatabaseTest, BrokenXmlFailsWithItsOwnError) {
    // With head and tail around it, a case spells out only what stands inside <Tracking>.
    const std::string head = "<DeviceDatabase version=\"1\"><Tracking>";
    const std::string tail = "</Tracking></DeviceDatabase>";
    const std::string mug =
        "<CylinderTarget name=\"mug\" sideLength=\"9.5\" topDiameter=\"8\" "
        "bottomDiameter=\"8\"/>";
    // 600 characters. The entity b below names a four times, so expanding it would give a name of
    // 2400 characters; the expected error shows that the declaration itself is refused instead.
    const std::string deep = std::string(200 * 3, 'x');
    // A hundred <a> elements that are never closed. The expected error is the depth and not the
    // bad form, so the reader has to stop on the way down, before it meets the end of the text.
    std::string nested = "<DeviceDatabase version=\"1\"><Extra>";
    for (int i = 0; i < 100; ++i) {
        nested += "<a>";
    }
    struct Case {
        std::string xml;
        const char* error;
    };
    // Sizes fail in two stages. "1e400" does not fit a double and so is no number at all, while
    // "1e9" reads well and is then refused as too large. The name with &#10; uses a character
    // reference because XML turns a plain line break in an attribute into a space, which would not
    // test the control character check.
    const std::vector<Case> cases = {
        {"this is not xml", "DeviceData.xml: line 1: not well-formed XML"},
        {"", "not well-formed XML"},
        {head + mug, "not well-formed XML"},
        {"<Database version=\"1\"><Tracking/></Database>", "root element is <Database>"},
        {"<DeviceDatabase><Tracking/></DeviceDatabase>", "has no version"},
        {"<DeviceDatabase version=\"2\"><Tracking/></DeviceDatabase>",
         "unsupported device database version \"2\""},
        {"<DeviceDatabase version=\"1\"/>", "no <Tracking> element"},
        {head + mug + mug + tail, "target 2 \"mug\": name already used by target 1"},
        {head + mug + "<ImageTarget name=\"MUG\" size=\"1 1\"/>" + tail,
         "target 2 \"MUG\": name differs only in letter case from target 1 \"mug\""},
        {head + "<ImageTarget size=\"1 1\"/>" + tail, "ImageTarget 1 has no name"},
        {head + "<ImageTarget name=\"\" size=\"1 1\"/>" + tail, "name is empty"},
        {head + "<ImageTarget name=\"a&#10;b\" size=\"1 1\"/>" + tail, "control character"},
        {head + "<ImageTarget name=\"p\"/>" + tail, "ImageTarget \"p\" has no size"},
        {head + "<ImageTarget name=\"p\" size=\"abc 2\"/>" + tail, "is not two numbers"},
        {head + "<ImageTarget name=\"p\" size=\"2\"/>" + tail, "is not two numbers"},
        {head + "<ImageTarget name=\"p\" size=\"2 3 4\"/>" + tail, "is not two numbers"},
        {head + "<ImageTarget name=\"p\" size=\"nan 2\"/>" + tail, "is not two numbers"},
        {head + "<ImageTarget name=\"p\" size=\"1e400 2\"/>" + tail, "is not two numbers"},
        {head + "<ImageTarget name=\"p\" size=\"-1 2\"/>" + tail, "width must be above zero"},
        {head + "<ImageTarget name=\"p\" size=\"2 0\"/>" + tail, "height must be above zero"},
        {head + "<ImageTarget name=\"p\" size=\"2 1e9\"/>" + tail, "height is too large"},
        {head + "<CylinderTarget name=\"c\" topDiameter=\"1\" bottomDiameter=\"1\"/>" + tail,
         "CylinderTarget \"c\" has no sideLength"},
        {head +
             "<CylinderTarget name=\"c\" sideLength=\"x\" topDiameter=\"1\" "
             "bottomDiameter=\"1\"/>" +
             tail,
         "sideLength \"x\" is not a number"},
        {head +
             "<CylinderTarget name=\"c\" sideLength=\"1\" topDiameter=\"-1\" "
             "bottomDiameter=\"1\"/>" +
             tail,
         "diameter is negative"},
        {head +
             "<CylinderTarget name=\"c\" sideLength=\"1\" topDiameter=\"0\" "
             "bottomDiameter=\"0\"/>" +
             tail,
         "both zero"},
        {head + "<MultiTarget name=\"m\"/>" + tail, "unknown target element <MultiTarget>"},
        {head + tail + "<Tracking/>", "not well-formed XML"},
        {"<DeviceDatabase version=\"1\"><Tracking/><Tracking/></DeviceDatabase>",
         "more than one <Tracking>"},
        {"<!DOCTYPE d [<!ENTITY a \"" + deep + "\"><!ENTITY b \"&a;&a;&a;&a;\">]>" + head +
             "<ImageTarget name=\"&b;\" size=\"1 1\"/>" + tail,
         "document type declaration is not allowed"},
        {nested, "nested too deeply"},
    };
    // Puts a good .dat in place; the loop then overwrites only the XML, so each failure comes from
    // the XML text.
    ASSERT_EQ(WriteDeviceDatabase(SampleTargets(), Stem()), "");
    for (const Case& c : cases) {
        WriteText(Xml(), c.xml);
        const auto db = LoadDeviceDatabase(Xml());
        EXPECT_FALSE(db) << c.xml;
        EXPECT_THAT(db.Error(), HasSubstr(c.error)) << c.xml;
        // A failed load must hand out no targets, even where a good one came before the fault, as
        // with the first mug of the duplicate case.
        EXPECT_TRUE(db.Targets().empty());
    }
}

TEST_F(DeviceDatabaseTest, MissingFilesAreNamed) {
    EXPECT_EQ(LoadDeviceDatabase(Xml()).Error(), "DeviceData.xml is missing");
    // Makes a folder with the XML's own name, so the path exists but cannot be read as a file.
    fs::create_directories(Xml());
    EXPECT_EQ(LoadDeviceDatabase(Xml()).Error(), "DeviceData.xml is not a regular file");
    // The empty folder has to go before the writer can put a file under that name.
    fs::remove(Xml());
    ASSERT_EQ(WriteDeviceDatabase(SampleTargets(), Stem()), "");
    fs::remove(Dat());
    EXPECT_EQ(LoadDeviceDatabase(Xml()).Error(), "DeviceData.dat is missing");
}

// 5000 small targets pass the limit of 4096 while the XML stays well formed. The test itself
// writes only the XML, so the count is the fault to be reported.
TEST_F(DeviceDatabaseTest, ManyTargetsAreRefusedWhileReading) {
    std::string xml = "<DeviceDatabase version=\"1\"><Tracking>";
    for (int i = 0; i < 5000; ++i) {
        xml += "<ImageTarget name=\"p" + std::to_string(i) + "\" size=\"1 1\"/>";
    }
    WriteText(Xml(), xml + "</Tracking></DeviceDatabase>");
    EXPECT_THAT(LoadDeviceDatabase(Xml()).Error(), HasSubstr("more than 4096 targets"));
}

}  // namespace
