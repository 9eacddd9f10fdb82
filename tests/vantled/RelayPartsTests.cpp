// The files of a relayed message as the receiving daemon keeps and takes them: a part is read
// only under its own heading and bounds, and a message gets its files only when every part it
// announces is there from the same sender with the announced size and digest.

#include "DaemonRunner.h"

#include "common/Json.h"
#include "vantled/relay/RelayParts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using vantled_test::TempFolder;

TEST(RelayParts, APartOpensOnlyUnderItsHeadingAndBounds)
{
    const auto part = RelayParts::readPart(RelayParts::partText("m-1", 2, std::string("a\nb\0c", 5)));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->messageId, "m-1");
    EXPECT_EQ(part->index, 2u);
    EXPECT_EQ(part->bytes, std::string("a\nb\0c", 5)) << "the bytes as they were, line breaks and zeros too";
    EXPECT_EQ(RelayParts::partId("m-1", 2), "m-1.f2");

    const std::string heading = "vantle-relay-part-v1\n";
    const struct {
        const char *what;
        std::string text;
    } hostile[] = {
        {"a message's text", R"({"message_id":"m-1","link_id":"L1","text":"hi"})"},
        {"a heading without its line", heading + R"({"message_id":"m-1","index":0})"},
        {"an index past the most files", RelayParts::partText("m-1", 10, "x")},
        {"a negative index", heading + R"({"message_id":"m-1","index":-1})" + "\nx"},
        {"no message id", heading + R"({"index":0})" + "\nx"},
        {"a head that is no JSON", heading + "{\nx"},
        {"a file past 8 MB", RelayParts::partText("m-1", 0, std::string(RelayParts::largestFile + 1, 'x'))},
    };
    for (const auto &c : hostile)
        EXPECT_FALSE(RelayParts::readPart(c.text)) << c.what;
    EXPECT_TRUE(RelayParts::readPart(RelayParts::partText("m-1", 0, std::string(RelayParts::largestFile, 'x'))));
}

TEST(RelayParts, AMessageTakesItsFilesOnlyWhenEveryPartIsThereAsAnnounced)
{
    TempFolder folder;
    const std::string where = folder.path() + "/relay-parts";
    RelayParts parts(where);
    const std::vector<LinkBook::File> files = {{"../a.txt", "text/plain", "first"},
                                               {"b.bin", "application/octet-stream", "second"}};
    const json::Value announced = RelayParts::announced(files);
    const auto keepAll = [&](const std::string &sender, const std::string &id) {
        for (size_t i = 0; i < files.size(); ++i)
            ASSERT_TRUE(parts.keep(sender, {id, i, files[i].data}));
    };

    keepAll("alpha", "m-1");
    struct stat st {};
    ASSERT_EQ(::stat(where.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const auto taken = parts.take("alpha", "m-1", announced);
    ASSERT_TRUE(taken);
    ASSERT_EQ(taken->size(), 2u);
    EXPECT_EQ((*taken)[0].name, "../a.txt");
    EXPECT_EQ((*taken)[1].data, "second");
    EXPECT_FALSE(parts.take("mallory", "m-1", announced)) << "another sender's message of that id has no parts";

    // A part missing, or one other than announced (in size or in content), gives no files.
    keepAll("alpha", "m-2");
    parts.drop("alpha", "m-2");
    EXPECT_FALSE(parts.take("alpha", "m-2", announced));
    parts.keep("alpha", {"m-3", 0, "first"});
    EXPECT_FALSE(parts.take("alpha", "m-3", announced));
    keepAll("alpha", "m-4");
    parts.keep("alpha", {"m-4", 1, "secone"});
    EXPECT_FALSE(parts.take("alpha", "m-4", announced));
    // (Announcements changed in their text: a size, a digest that is a path.)
    const auto changed = [&](const std::string &from, const std::string &to) {
        std::string text = json::write(announced);
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << text;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return json::parse(text).value_or(json::Value());
    };
    keepAll("alpha", "m-5");
    EXPECT_FALSE(parts.take("alpha", "m-5", changed("\"size\":6", "\"size\":7")));

    // An announcement that is none gives nothing (and reads no file).
    EXPECT_FALSE(parts.take("alpha", "m-5", changed(announced.asArray()[0]["sha256"].asString(), "../../etc/passwd")));
    EXPECT_FALSE(parts.take("alpha", "m-5", json::Value::object()));
    EXPECT_TRUE(parts.take("alpha", "m-5", announced)) << "the parts are still there for the right announcement";
}
