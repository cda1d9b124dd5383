// Halvornex.so as the console loads it: the ABI around the datasource, against the TDS test
// server (values in the caller's variants, instance arrays, error texts, the last-error file).
#include "common/PluginAbi.h"
#include "common/RegKeys.h"
#include "common/TextCipher.h"

#include "tests/datasources/HalvornexLibrary.h"
#include "tests/datasources/SqlTestFolder.h"
#include "tests/datasources/TdsTestServer.h"
#include "tests/support/TempProgramFolder.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>

namespace zt {
namespace {

const char kPerf[] = "SQL Server Performance";

// A file as the packages ship it enciphered, with the default keys of the settings.
std::string EncipheredForTest(const std::string& text, bool catalogue) {
    return EncryptMarkedText(text, catalogue ? CatalogKeyDefault : QueryFileKeyDefault);
}

using test::THalvornex;

class SqlServerPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_.InstallDatasource("Halvornex", test::kAppDir + "/Datasources/Halvornex/Halvornex.so");
        test::WriteSqlDatasourceFolder(program_.Path() + "/Datasources/Halvornex/");
        server_ = std::make_unique<test::TdsTestServer>(program_.Path(), script_.Json());
        plugin_ = std::make_unique<THalvornex>(program_.Path() + "/Datasources/Halvornex/Halvornex.so");
    }
    // In this user's own folder inside the temp folder (TMPDIR, the test's "tmp").
    std::string LastErrorFile() const {
        return program_.Path() + "/tmp/zentharion-" + std::to_string(::geteuid()) + "/ZTSS_LastError.txt";
    }
    std::string Parameters(const std::string& password) const {
        return "SQLServer=" + server_->Address() + "\r\nWindowsAuthentication=false\r\nLoginName=zt\r\nPassword=" +
               password + "\r\n";
    }

    test::TempProgramFolder program_;
    test::TSqlClientEnvironment environment_{program_.Path() + "/"};
    test::TSqlScript script_;
    std::unique_ptr<test::TdsTestServer> server_;
    std::unique_ptr<THalvornex> plugin_;
};

TEST_F(SqlServerPluginTest, AnswersThroughTheInterface) {
    THalvornex& p = *plugin_;
    p.Initialize();
    abi::TextSink initError("old");
    p.GetLastConnectionError(initError.Out());
    EXPECT_EQ(initError.Text(), "");

    ASSERT_EQ(p.Connect("db1", Parameters(script_.Password).c_str()), 1);
    p.AddMetric("db1", kPerf, "DB Statistics", "UsedMB");
    p.AddMetric("db1", kPerf, "DB Statistics", "Status");
    p.AddMetric("db1", kPerf, "Connection Counts", "ActiveUserConnectionCnt");
    p.AddMetric("db1", kPerf, "Access Methods", "FullScans");
    ASSERT_EQ(p.RefreshAll("db1"), 1);

    abi::Value value;
    ASSERT_EQ(p.GetValue("db1", kPerf, "DB Statistics", "UsedMB", "Sales", value.Out()), 1);
    EXPECT_EQ(value.Type(), ZT_F64);
    EXPECT_EQ(value.ToDouble(), 300.25);
    ASSERT_EQ(p.GetValue("db1", kPerf, "DB Statistics", "Status", nullptr, value.Out()), 1);
    EXPECT_EQ(value.Type(), ZT_TEXT);
    EXPECT_EQ(value.ToText(), "ONLINE");
    ASSERT_EQ(p.GetValue("db1", kPerf, "Connection Counts", "ActiveUserConnectionCnt", nullptr, value.Out()), 1);
    EXPECT_EQ(value.Type(), ZT_I32);
    EXPECT_EQ(value.ToText(), "7");
    ASSERT_EQ(p.GetValue("db1", kPerf, "Access Methods", "FullScans", nullptr, value.Out()), 1);
    EXPECT_EQ(value.Type(), ZT_I32); // the rate of a single sample is the integer 0
    EXPECT_EQ(value.ToText(), "0");
    EXPECT_EQ(p.GetValue("db1", kPerf, "DB Statistics", "UsedMB", "tempdb", value.Out()), 0);
    EXPECT_TRUE(value.IsEmpty());

    ASSERT_EQ(p.GetBoundsValue("db1", kPerf, "Connection Counts", "ActiveUserConnectionCnt", nullptr, 1, value.Out()), 1);
    EXPECT_EQ(value.Type(), ZT_I64);
    EXPECT_EQ(value.ToText(), "32767");

    abi::Value instances;
    ASSERT_EQ(p.GetAvailableInstances("db1", kPerf, "DB Statistics", instances.Out()), 1);
    EXPECT_EQ(instances.ToTextArray(), (std::vector<std::string>{"master", "Sales"}));

    abi::Value keys;
    abi::SetTextArray(keys.Out(), {std::string(kPerf) + ";Access Methods;FullScans"});
    EXPECT_EQ(p.RefreshMetrics("db1", &keys.Raw()), 1);

    script_.DbStatsFails = true;
    server_->SetScript(script_.Json());
    EXPECT_EQ(p.RefreshAll("db1"), 0);
    abi::TextSink error("an older text");
    p.GetLastError(error.Out(), "db1");
    EXPECT_EQ(error.Text(), "Invalid object name 'dbstats'.");
    EXPECT_TRUE(std::filesystem::exists(LastErrorFile()));

    p.Disconnect("db1");
    p.Uninitialize();
    EXPECT_FALSE(std::filesystem::exists(LastErrorFile())); // removed when the plug-in ends
}

TEST_F(SqlServerPluginTest, WrongPasswordTextAndALeftOverLastErrorFile) {
    test::WriteText(LastErrorFile(), "from an earlier run");
    THalvornex& p = *plugin_;
    p.Initialize();
    EXPECT_FALSE(std::filesystem::exists(LastErrorFile())); // removed when the plug-in starts
    EXPECT_EQ(p.Connect("db1", Parameters("nope").c_str()), 0);
    abi::TextSink text;
    p.GetLastConnectionError(text.Out());
    EXPECT_NE(text.Text().find("Login failed for user 'zt'."), std::string::npos) << text.Text();
    EXPECT_EQ(text.Text().find("nope"), std::string::npos);
    EXPECT_EQ(p.RefreshAll("db1"), 0);
    p.Uninitialize();
}

TEST_F(SqlServerPluginTest, EncipheredCatalogueAndQueryFilesAreRead) {
    // The same folder with every file enciphered as the packages ship them.
    const std::string folder = program_.Path() + "/Datasources/Halvornex/";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name == "Halvornex.so")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        test::WriteText(entry.path(), EncipheredForTest(text, name == "Metrics.cfg"));
    }
    THalvornex& p = *plugin_;
    p.Initialize();
    ASSERT_EQ(p.Connect("db1", Parameters(script_.Password).c_str()), 1);
    p.AddMetric("db1", kPerf, "DB Statistics", "UsedMB");
    ASSERT_EQ(p.RefreshAll("db1"), 1);
    abi::Value value;
    ASSERT_EQ(p.GetValue("db1", kPerf, "DB Statistics", "UsedMB", "master", value.Out()), 1);
    EXPECT_EQ(value.ToDouble(), 12.5);
    p.Uninitialize();
}

// A loopback port that refuses every connection: bound, never listening, held while it lives.
class TRefusedPort {
public:
    TRefusedPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot bind a loopback port");
        port_ = ntohs(address.sin_port);
    }
    ~TRefusedPort() { ::close(fd_); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_;
    int port_ = 0;
};

std::string FileText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temp folder is every user's: a link that another user plants there must never carry the
// plug-in's error text into the file it points at, neither under the last-error file's name nor
// as the plug-in's own folder. Giving a link to another user takes root.
TEST_F(SqlServerPluginTest, AnotherUsersLinkInTheTempFolderIsNeverWrittenThrough) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user's needs root";
    const uid_t other = 65534;
    const std::string ownFolder = "zentharion-" + std::to_string(::geteuid());
    struct TCase {
        const char* Name;
        bool LinkAsOwnFolder; // else a link named as the last-error file
    };
    const TCase cases[] = {{"a link named as the file", false}, {"a link named as the own folder", true}};
    for (const TCase& c : cases) {
        test::TempProgramFolder program;
        test::TSqlClientEnvironment environment{program.Path() + "/"};
        program.InstallDatasource("Halvornex", test::kAppDir + "/Datasources/Halvornex/Halvornex.so");
        test::WriteSqlDatasourceFolder(program.Path() + "/Datasources/Halvornex/");
        // The shared temp folder (TMPDIR), sticky and open to all; the other user's own, as the
        // kernel's guard of sticky folders would otherwise refuse the link on its own.
        const std::string shared = program.Path() + "/tmp";
        ASSERT_EQ(::chown(shared.c_str(), other, other), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        // This user's private file in a folder only they may enter.
        const std::string secret = program.Path() + "/private/notes.txt";
        test::WriteText(secret, "mine");
        ASSERT_EQ(::chmod((program.Path() + "/private").c_str(), 0700), 0);
        // The other user's folder with a link to it under the file's name.
        const std::string trap = shared + "/trap";
        std::filesystem::create_directories(trap);
        ASSERT_EQ(::symlink(secret.c_str(), (trap + "/ZTSS_LastError.txt").c_str()), 0);

        const std::string planted = c.LinkAsOwnFolder ? shared + "/" + ownFolder : shared + "/ZTSS_LastError.txt";
        const auto plant = [&] {
            ASSERT_EQ(::symlink(c.LinkAsOwnFolder ? trap.c_str() : secret.c_str(), planted.c_str()), 0);
            for (const std::string& link : {planted, trap, trap + "/ZTSS_LastError.txt"})
                ASSERT_EQ(::lchown(link.c_str(), other, other), 0);
        };
        // The file's link is planted after the start, as root's start-up delete would remove
        // it (another user's cannot); the folder's before, as the start makes that folder.
        if (c.LinkAsOwnFolder) {
            ASSERT_NO_FATAL_FAILURE(plant()) << c.Name;
        }
        THalvornex p(program.Path() + "/Datasources/Halvornex/Halvornex.so");
        p.Initialize();
        if (!c.LinkAsOwnFolder) {
            ASSERT_NO_FATAL_FAILURE(plant()) << c.Name;
        }

        TRefusedPort port;
        const std::string parameters =
            "SQLServer=" + port.Address() + "\r\nWindowsAuthentication=false\r\nLoginName=zt\r\nPassword=x\r\n";
        EXPECT_EQ(p.Connect("db1", parameters.c_str()), 0) << c.Name;
        abi::TextSink error;
        p.GetLastConnectionError(error.Out());
        EXPECT_FALSE(error.Text().empty()) << c.Name;
        // The connect fails for the server alone: a folder another user holds under this
        // user's name costs only the last-error file.
        EXPECT_EQ(error.Text().find("TempFolder"), std::string::npos) << c.Name << ": " << error.Text();
        EXPECT_EQ(FileText(secret), "mine") << c.Name << ": " << error.Text();
        if (!c.LinkAsOwnFolder) { // the text is where the console reads it
            EXPECT_NE(FileText(shared + "/" + ownFolder + "/ZTSS_LastError.txt").find(": "), std::string::npos)
                << c.Name;
        }
        p.Uninitialize();
        EXPECT_EQ(FileText(secret), "mine") << c.Name;
    }
}

} // namespace
} // namespace zt
