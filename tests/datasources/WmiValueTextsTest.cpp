// The texts of the information dataset: code maps, lists, dates and sizes under given regional
// formats, and the special routines.
#include <gtest/gtest.h>

#include "datasources/wmi/PostProcess.h"
#include "datasources/wmi/RegionalFormat.h"
#include "datasources/wmi/ValueTexts.h"
#include "datasources/wmi/provider/FakeWmiProvider.h"
#include "tests/support/ScopedEnv.h"

using namespace zt;

namespace {

// Information table names are this dataset name, a semicolon and the WMI class. Put builds them
// the same way, and the failing cases hand the same dataset name to PostProcessValue.
const std::string kInfo = "Windows System Information";

// One-letter builders keep each row of the case table short. Each one wraps a single TWmiValue
// factory.
TWmiValue I(int64_t v) { return TWmiValue::Int(v); }
TWmiValue U(uint64_t v) { return TWmiValue::UInt(v); }
TWmiValue D(double v) { return TWmiValue::Double(v); }
TWmiValue T(const char* v) { return TWmiValue::Text(v); }
TWmiValue A(std::vector<TWmiValue> items) { return TWmiValue::Array(std::move(items)); }

// A value that cannot be converted: the call fails.
const TWmiValue kFails = T("<fails>");

// The constructor seeds the connection's tables with the rows that some conversions read in place
// of their own input. The rows are a memory total, two processor rows, a disk C: with NTFS and a
// disk E: whose file system is null.
class WmiValueTextsTest : public ::testing::Test {
protected:
    WmiValueTextsTest() {
        // 2048ULL << 20 bytes divided by 2^20 gives 2048. The TotalPhysicalMemory case expects
        // exactly I(2048), whatever value it is handed.
        Put("Win32_ComputerSystem", "PC", "TotalPhysicalMemory", U(2048ULL << 20));
        Put("Win32_Processor", "CPU0", "DeviceID", T("CPU0"));
        Put("Win32_Processor", "CPU1", "DeviceID", T("CPU1"));
        Put("Win32_LogicalDisk", "C:", "FileSystem", T("NTFS"));
        // E: gets a row with a null value, not a missing row. So SystemDriveFileSystem answers
        // "N/A" for E:\, while D:\WINDOWS, which has no row at all, comes back as given.
        Put("Win32_LogicalDisk", "E:", "FileSystem", TWmiValue::Null());
    }

    // Each table, property column and row is found or added, so repeated calls for the same class
    // and row fill one row. The empty braces argument is passed to AddValue as it stands.
    void Put(const std::string& className, const std::string& row, const std::string& property,
             const TWmiValue& value) {
        TDataTables& tables = connection.Tables;
        const int table = tables.TableOrAdd(kInfo + ";" + className);
        tables.AddValue(table, tables.ColumnOrAdd(table, property), {}, value, tables.RowOrAdd(table, row));
    }

    // The date is day-first, the time uses a 24-hour clock and the decimal separator is a comma.
    // Every expected date and size text in ConvertsEveryForm follows this layout, for example
    // "12/03/2005 14:30:15" and "1,50".
    TRegionalFormat format{"%d/%m/%Y", "%H:%M:%S", ","};
    TWmiServices services;
    // The connection owns the Tables that Put fills, so the conversions see the seeded rows
    // through it. It runs over a fake provider.
    TConnection connection{"C", {}, true, std::make_shared<TFakeWmiProvider>(), services};
};

// Each row holds an object and a metric that choose the conversion, the raw value, and the value
// expected back.
struct TCase {
    const char* object;
    const char* metric;
    TWmiValue value;
    TWmiValue expected; // kFails: the conversion fails
};

// Some rows are traced through the seeded tables. TotalPhysicalMemory ignores its "N/A" input and
// reads the seeded bytes. ProcessorCount ignores 99 and counts the two processor rows, giving 2.
// Disk sizes divide bytes by 2^30 and print two decimals: 1610612736 is 1.5 × 2^30, shown as
// "1,50". Memory capacities divide by 2^20 and come back as doubles: 2^30 gives 1024 and 2^29
// gives 512.
TEST_F(WmiValueTextsTest, ConvertsEveryForm) {
    // Dates follow one rule. A 14-digit stamp with or without a suffix is read as a date and time,
    // and a midnight time drops the time part. Shorter text gives "Unknown", and impossible stamps
    // throw: month 13, 29 February 2023, hour 24 or a non-digit. In bit fields a single set bit
    // names a value, while 130 = 128 + 2 gives "Unknown". Printers' 580 sets three bits and names
    // three flags. In code lists unknown codes are dropped, and a list left empty gives "N/A".
    const TCase cases[] = {
        // Special routines of the operating system and computer system.
        {"Operating System", "SystemDrive", T("C:\\WINDOWS"), T("C:")},
        {"Operating System", "SystemDrive", T("WINDOWS"), T("")},
        {"Operating System", "SystemDrive", T("N/A"), T("N/A")},
        {"Operating System", "Version", T("5.1.2600"), T("5.1")},
        {"Operating System", "Version", T("5.2.3790"), T("5.2")},
        {"Operating System", "Version", T("6"), kFails},
        {"Operating System", "Version", T("N/A"), T("N/A")},
        {"Operating System", "OperatingSystem", T("Microsoft Windows Server 2003, Enterprise Edition"),
         T("Windows Server 2003 Ent. Ed.")},
        {"Operating System", "OperatingSystem",
         T("Microsoft(R) Windows(R) Server 2003, Standard Edition, Advanced"),
         T("Windows Server 2003 Std. Ed., Adv.")},
        {"Operating System", "OperatingSystem", T("Debian GNU/Linux 12 (bookworm)"),
         T("Debian GNU/Linux 12 (bookworm)")},
        {"Operating System", "SystemDriveFileSystem", T("C:\\WINDOWS"), T("NTFS")},
        {"Operating System", "SystemDriveFileSystem", T("E:\\"), T("N/A")},
        {"Operating System", "SystemDriveFileSystem", T("D:\\WINDOWS"), T("D:\\WINDOWS")},
        {"Operating System", "SystemDriveFileSystem", T(""), kFails},
        {"Operating System", "OSLanguage", I(1033), T("English (United States)")},
        {"Operating System", "OSLanguage", I(2057), T("English (United Kingdom)")},
        {"Operating System", "OSLanguage", I(1034), T("Spanish (Traditional Sort)")},
        {"Operating System", "OSLanguage", I(7), T("Undefined")},
        {"Operating System", "OSLanguage", I(1), T("Arabic")},
        {"Operating System", "OSLanguage", I(0x500a), T("Spanish (Puerto Rico)")},
        {"Operating System", "OSLanguage", I(0x500b), T("Undefined")},
        {"Operating System", "OSLanguage", T("N/A"), T("N/A")},
        {"Operating System", "Caption", T("as it is"), T("as it is")}, // no conversion
        {"Computer System", "TotalPhysicalMemory", T("N/A"), I(2048)},
        {"Computer System", "ProcessorCount", I(99), I(2)},
        {"Computer System", "UserName", T("WORKGROUP\\Admin"), T("Admin")},
        {"Computer System", "UserName", T("alice"), T("alice")},
        {"Computer System", "DomainRole", I(0), T("Standalone Workstation")},
        {"Computer System", "DomainRole", I(5), T("Primary Domain Controller")},
        {"Computer System", "DomainRole", I(6), T("Unknown")},
        {"Computer System", "WakeUpType", I(8), T("AC Power Restored")},

        // Dates and sizes in the regional formats.
        {"Operating System", "InstallDate", T("20050312143015.000000+060"), T("12/03/2005 14:30:15")},
        {"Operating System", "LastBootUpTime", T("20050312000000.000000+060"), T("12/03/2005")},
        {"Operating System", "LastBootUpTime", T("20240229235959"), T("29/02/2024 23:59:59")},
        {"Operating System", "InstallDate", T("2005"), T("Unknown")},
        {"Operating System", "InstallDate", T("2005031214301"), T("Unknown")}, // 13 characters
        {"Operating System", "InstallDate", T("N/A"), T("Unknown")},
        {"Operating System", "InstallDate", T("20051312143015.000000+060"), kFails},
        {"Operating System", "InstallDate", T("20230229120000.000000+000"), kFails},
        {"Operating System", "InstallDate", T("2005031214x015.000000+060"), kFails},
        {"Operating System", "InstallDate", T("20050312246015.000000+060"), kFails},
        {"BIOS", "ReleaseDate", T("20040115000000.000000+000"), T("15/01/2004")},
        {"BIOS", "ReleaseDate", T("2004011"), T("Unknown")},
        {"BIOS", "ReleaseDate", T("N/A"), T("Unknown")},
        {"BIOS", "ReleaseDate", T("2004-1-15"), kFails},
        {"Logical Disks", "FreeSpace", U(1610612736), T("1,50")},
        {"Logical Disks", "Size", U(1073741824ULL * 500), T("500,00")},
        {"Logical Disks", "FreeSpace", T("N/A"), T("N/A")},
        {"Disk Drives", "Size", U(1610612736), T("1,50")},
        {"Disk Drives", "Size", T("N/A"), T("N/A")},
        {"Physical Memory", "Capacity", U(1ULL << 30), D(1024)},
        {"Physical Memory Array", "Max Capacity", U(1ULL << 29), D(512)},

        // Code texts; the shared maps from first to last code and one past it.
        {"Disk Drives", "Availability", I(1), T("Other")},
        {"Disk Drives", "Availability", I(17), T("Power Save - Warning")},
        {"Disk Drives", "Availability", I(18), T("Unknown")},
        {"Processors", "Availability", I(1), T("Other")},
        {"Processors", "Availability", I(21), T("Quiesced")},
        {"Processors", "Availability", I(22), T("Unknown")},
        {"DMA Channels", "Availability", I(1), T("Other")},
        {"DMA Channels", "Availability", I(5), T("In Use and Available/Shareable")},
        {"DMA Channels", "Availability", I(6), T("Unknown")},
        {"Processors", "Family", I(1), T("Other")},
        {"Processors", "Family", I(500), T("Video Processor")},
        {"Processors", "Family", I(501), T("Unknown")},
        {"1394 Controllers", "ConfigManagerErrorCode", I(0), T("This device is working properly.")},
        {"1394 Controllers", "ConfigManagerErrorCode", I(31),
         T("This device is not working properly because Windows cannot load the drivers required "
           "for this device.")},
        {"1394 Controllers", "ConfigManagerErrorCode", I(32), T("Unknown")},
        {"Processors", "Architecture", U(9), T("x64")},
        {"Processors", "Architecture", U(5), T("ARM")},
        {"Processors", "Architecture", U(12), T("ARM64")},
        {"Processors", "Architecture", U(7), T("Unknown")},
        {"Processors", "CpuStatus", T("1"), T("CPU Enabled")}, // a text of digits
        {"Processors", "CpuStatus", D(0.6), T("CPU Enabled")}, // a number is rounded
        {"Processors", "CpuStatus", T("enabled"), kFails},
        {"Processors", "CpuStatus", A({I(1)}), kFails},
        {"Physical Memory", "TypeDetail", I(128), T("Synchronous")},
        {"Physical Memory", "TypeDetail", I(130), T("Unknown")}, // more than one bit
        {"Shares", "Type", I(-2147483647), T("Print Queue Admin")},
        {"Shares", "Type", I(3), T("IPC")},
        {"Shares", "Type", U(2147483649ULL), kFails}, // more than 32 bits
        {"Threads", "ThreadWaitReason", I(7), T("Executive")},
        {"Threads", "ThreadWaitReason", I(12), T("FreePage")},
        {"Cache Memory", "ErrorInfo", I(12), T("Undefined")},
        {"Cache Memory", "ErrorInfo", I(14), T("Undefined")},
        {"Cache Memory", "ErrorInfo", I(15), T("Unknown")},
        {"Buses", "BusType", I(-1), T("Undefined")},
        {"Batteries", "BatteryStatus", I(1), T("Other")},
        {"Batteries", "Chemistry", I(6), T("Lithium-ion")},
        {"Sound Devices", "StatusInfo", I(3), T("Enabled")},
        {"Video Controllers", "ICMIntent", I(3), T("Exact Color")},
        {"System Slots", "MaxDataWidth", I(0), T("8")},
        {"Printer Configurations", "MediaType", I(260), T("Driver Defined")},
        {"Printer Configurations", "MediaType", I(3), T("Glossy")},
        {"Printer Configurations", "MediaType", I(100), T("Unknown")},
        {"Printer Configurations", "DitherType", I(6), T("Driver Defined")},
        {"Printer Configurations", "DitherType", I(5), T("Greyscale")},
        {"Printer Configurations", "PrintQuality", I(-3), T("Medium")},
        {"Printer Configurations", "PrintQuality", I(600), T("600 dpi")},
        {"Printer Configurations", "PrintQuality", I(0), T("Unknown")},
        {"User Accounts", "AccountType", I(512), T("Normal Account")},

        // Code lists and text lists.
        {"Disk Drives", "Capabilities", A({I(3), I(4), I(7)}),
         T("Random Access; Supports Writing; Supports Removable Media")},
        {"Disk Drives", "Capabilities", A({I(3), I(99), I(4)}), T("Random Access; Supports Writing")},
        {"Disk Drives", "Capabilities", A({I(0), I(12), I(13)}),
         T("Unknown; Ejection Prior to Drive Dismount Not Required")},
        {"Disk Drives", "Capabilities", A({}), T("N/A")},
        {"Disk Drives", "Capabilities", A({I(99)}), T("N/A")},
        {"Disk Drives", "Capabilities", I(3), kFails},
        {"Disk Drives", "Capabilities", T("N/A"), T("N/A")},
        {"Port Connectors", "ConnectorType", A({U(121), U(0), U(122)}), T("InfiniBand; Unknown")},
        {"Cache Memory", "SupportedSRAM", A({I(6), I(2)}), T("Asynchronous; Non-Burst")},
        {"Network Adapter Configurations", "IPAddress", A({T("192.168.0.5"), T("fe80::1")}),
         T("192.168.0.5; fe80::1")},
        {"Network Adapter Configurations", "GatewayCostMetric", A({U(10), U(20)}), T("10; 20")},
        {"Network Adapter Configurations", "DefaultIPGateway", T("N/A"), T("N/A")},
        {"Network Adapter Configurations", "DNSServerSearchOrder", A({}), T("N/A")},
        {"Network Adapter Configurations", "IPSubnet", T("255.0.0.0"), kFails},
        {"Motherboard", "ConfigOptions", A({T("SW1"), T("")}), T("SW1; ")},

        // Names and serial numbers.
        {"Processors", "Name", T("  Intel Xeon \t"), T("Intel Xeon")},
        {"Processors", "ShortName", T("Intel(R) Pentium(R) 4 CPU 3.00GHz"), T("Intel Pentium 4")},
        {"Processors", "ShortName", T("AMD Athlon(tm) 64 Processor 3200+"), T("AMD Athlon 64")},
        {"Processors", "ShortName", T(" Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"), T("Intel Core i7-8700")},
        {"Processors", "ShortName", T("ARMv8  (r)(R) big  little"), T("ARMv8 big little")},
        {"BIOS", "SerialNumber", T("  \t"), T("N/A")},
        {"BIOS", "SerialNumber", T(" X1 "), T(" X1 ")},
        {"Motherboard", "SerialNumber", T(""), T("N/A")},
        {"Motherboard", "SerialNumber", T("MB-7"), T("MB-7")},
        {"Printers", "Attributes", I(580), T("DoCompleteFirst; Local; Default")},
        {"Printers", "Attributes", I(16384 + 8192 + 1), T("Published; Queued")},
        {"Printers", "Attributes", I(0), T("N/A")},
        {"Printers", "Attributes", I(32768), T("N/A")},
    };
    // One loop checks every row. SCOPED_TRACE tags any failure with the object, the metric and the
    // input's text, since all the rows share one test body.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.object) + ";" + c.metric + " of " + c.value.ToText());
        // Equality with kFails decides the branch, so no real expected value may be the text
        // "<fails>".
        if (c.expected == kFails) {
            EXPECT_ANY_THROW(InformationText(c.value, connection, c.object, c.metric, format));
            // A failing value must also throw from PostProcessValue, called with the information
            // dataset name and an empty last argument. Only failing rows go through this second
            // path.
            EXPECT_ANY_THROW(PostProcessValue(c.value, connection, kInfo, c.object, c.metric, ""));
        } else {
            // Whole TWmiValues are compared, so the kind counts as well as the text. Memory totals
            // and processor counts must come back as integers and memory capacities as doubles.
            EXPECT_EQ(InformationText(c.value, connection, c.object, c.metric, format), c.expected);
        }
    }
}

// This layout is month-first with a 12-hour clock through %p and a point as separator. The same
// stamp becomes "03/12/2005 02:30:15 PM" and 1.5 × 2^30 becomes "1.50", so the layout comes only
// from the TRegionalFormat passed in.
TEST_F(WmiValueTextsTest, OtherLayoutsAndSeparators) {
    TRegionalFormat us{"%m/%d/%Y", "%I:%M:%S %p", "."};
    EXPECT_EQ(InformationText(T("20050312143015.000000+060"), connection, "Operating System",
                              "InstallDate", us),
              T("03/12/2005 02:30:15 PM"));
    EXPECT_EQ(InformationText(U(1610612736), connection, "Logical Disks", "FreeSpace", us), T("1.50"));
    // Zero still gets two decimals, with the fixture's comma.
    EXPECT_EQ(FormatTwoDecimals(format, 0), "0,00");
}

// ScopedEnv sets LC_ALL for its scope. Under the C locale the format read is a month-first date
// with a four-digit year, a 24-hour time and a point.
TEST(WmiRegionalFormat, TheCLocaleGivesAFourDigitYear) {
    test::ScopedEnv all("LC_ALL", "C");
    TRegionalFormat c = ReadRegionalFormat();
    EXPECT_EQ(c.DateFormat, "%m/%d/%Y");
    EXPECT_EQ(c.TimeFormat, "%H:%M:%S");
    EXPECT_EQ(c.DecimalSeparator, ".");
    // A locale that is not installed falls back to C.
    test::ScopedEnv missing("LC_ALL", "xx_NOWHERE.UTF-8");
    // A locale name that cannot be loaded still yields the C date layout instead of an error.
    EXPECT_EQ(ReadRegionalFormat().DateFormat, "%m/%d/%Y");
}

} // namespace
