/*
 * Turns raw WMI property values into the information texts shown for an object and metric.
 * InformationText finds the first rule in kRules whose object and metric both match exactly. With
 * no rule, or with an incoming "N/A" text that the rule's form would not read, the value comes
 * back unchanged. Otherwise Convert branches on the rule's form: code forms look numbers up in the
 * constant tables, list forms join array elements with "; ", date forms parse fixed-position CIM
 * date texts into the regional layout, and the rest trim, shorten or recompute the value. The
 * system-drive file system reads the logical-disk table, which must already be in the connection,
 * and the memory and processor-count forms ask the connection instead of reading the value.
 */
#include "datasources/wmi/ValueTexts.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string_view>

#include "datasources/wmi/CounterFormulas.h"

namespace zt {

namespace {

// One entry of a code table: the number a property reports and the text shown for it. Codes are
// signed 32-bit so that tables can hold negative values, such as the bus type -1, the print
// qualities and the admin share types.
struct TCode {
    int32_t Code;
    const char* Text;
};

using TCodeMap = std::span<const TCode>;

// Chooses the branch of Convert that turns a property's value into its text. Each rule in kRules
// names exactly one form, and several forms share a code table.
enum class TForm {
    CodeText,              // the code's text in the map, or the default
    CodeTextAtLeast,       // as CodeText; codes from the threshold on are the driver's own
    CodeList,              // the listed codes of an array, "; " joined
    TextList,              // every element of an array, "; " joined
    DateTime,              // a CIM date and time in the regional layout
    ReleaseDate,           // a CIM date without its time
    Gigabytes,             // bytes in gigabytes with two decimals
    Megabytes,             // bytes in megabytes, a number
    // A value without a colon gives an empty text rather than an error.
    SystemDrive,           // "C:\WINDOWS" gives "C:"
    // The cut is at the last dot: "1.2.3" gives "1.2". A value without any dot throws
    // std::invalid_argument.
    Version,               // the version without its last part
    Caption,               // the operating system's name, shortened
    SystemDriveFileSystem, // the file system of the logical disk of the system drive
    TotalPhysicalMemory,   // the machine's memory in megabytes, whatever the value
    ProcessorCount,        // the number of processors, whatever the value
    UserName,              // the name without its domain
    Trimmed,               // without leading and trailing blanks
    ShortName,             // the processor's name, shortened
    SerialNumber,          // "N/A" for a blank one, else the value
    SerialNumberText,      // "N/A" for a blank one, else the value's text
    PrinterAttributes,     // the attribute bits, highest first
    PrintQuality,          // draft to high, or dots per inch
};

// One row of kRules, binding an object and a metric to a form. Object and Metric are compared
// exactly, case included, against the caller's strings. Map is an empty span for the forms that
// use no code table. Default is what the code forms return for a code missing from Map, and
// DriverDefinedFrom matters only for CodeTextAtLeast.
struct TRule {
    const char* Object;
    const char* Metric;
    TForm Form;
    TCodeMap Map;
    // The fallback text of the code forms. The operating system language replaces it with
    // "Undefined".
    const char* Default = "Unknown";
    // Left at zero by every rule except the two CodeTextAtLeast rows, and read by no other form.
    int32_t DriverDefinedFrom = 0; // CodeTextAtLeast
};

// Shared by the Availability metric of most device objects. A code outside 1 to 17 gives the
// rule's default, "Unknown".
constexpr TCode kDeviceAvailability[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Running/Full Power"}, {4, "Warning"}, {5, "In Test"},
    {6, "Not Applicable"}, {7, "Power Off"}, {8, "Off Line"}, {9, "Off Duty"}, {10, "Degraded"},
    {11, "Not Installed"}, {12, "Install Error"}, {13, "Power Save - Unknown"},
    {14, "Power Save - Low Power Mode"}, {15, "Power Save - Standby"}, {16, "Power Cycle"},
    {17, "Power Save - Warning"},
};

// The same states as the device table plus four more, 18 to 21, which only processors report.
constexpr TCode kProcessorAvailability[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Running/Full Power"}, {4, "Warning"}, {5, "In Test"},
    {6, "Not Applicable"}, {7, "Power Off"}, {8, "Off Line"}, {9, "Off Duty"}, {10, "Degraded"},
    {11, "Not Installed"}, {12, "Install Error"}, {13, "Power Save - Unknown"},
    {14, "Power Save - Low Power Mode"}, {15, "Power Save - Standby"}, {16, "Power Cycle"},
    {17, "Power Save - Warning"}, {18, "Paused"}, {19, "Not Ready"}, {20, "Not Configured"},
    {21, "Quiesced"},
};

// Resource availability, used by DMA channels and IRQ resources instead of the device table.
constexpr TCode kResourceAvailability[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Available"}, {4, "In Use/Not Available"},
    {5, "In Use and Available/Shareable"},
};

// Read through CodeList, so each element of a capabilities array is looked up on its own. Elements
// missing here are dropped from the joined text.
constexpr TCode kDriveCapabilities[] = {
    {0, "Unknown"}, {1, "Other"}, {2, "Sequential Access"}, {3, "Random Access"},
    {4, "Supports Writing"}, {5, "Encryption"}, {6, "Compression"}, {7, "Supports Removable Media"},
    {8, "Manual Cleaning"}, {9, "Automatic Cleaning"}, {10, "SMART Notification"},
    {11, "Supports Dual Sided Media"}, {12, "Ejection Prior to Drive Dismount Not Required"},
};

// Shared by the ConnectorType metric of port connectors and system slots, both read as lists of
// codes.
constexpr TCode kConnectorTypes[] = {
    {0, "Unknown"}, {1, "Other"}, {2, "Male"}, {3, "Female"}, {4, "Shielded"}, {5, "Unshielded"},
    {6, "SCSI (A) High-Density (50 pins)"}, {7, "SCSI (A) Low-Density (50 pins)"},
    {8, "SCSI (P) High-Density (68 pins)"}, {9, "SCSI SCA-I (80 pins)"},
    {10, "SCSI SCA-II (80 pins)"}, {11, "SCSI Fibre Channel (DB-9, Copper)"},
    {12, "SCSI Fibre Channel (Fibre)"}, {13, "SCSI Fibre Channel SCA-II (40 pins)"},
    {14, "SCSI Fibre Channel SCA-II (20 pins)"}, {15, "SCSI Fibre Channel BNC"},
    {16, "ATA 3-1/2 Inch (40 pins)"}, {17, "ATA 2-1/2 Inch (44 pins)"}, {18, "ATA-2"},
    {19, "ATA-3"}, {20, "ATA/66"}, {21, "DB-9"}, {22, "DB-15"}, {23, "DB-25"}, {24, "DB-36"},
    {25, "RS-232C"}, {26, "RS-422"}, {27, "RS-423"}, {28, "RS-485"}, {29, "RS-449"}, {30, "V.35"},
    {31, "X.21"}, {32, "IEEE-488"}, {33, "AUI"}, {34, "UTP Category 3"}, {35, "UTP Category 4"},
    {36, "UTP Category 5"}, {37, "BNC"}, {38, "RJ11"}, {39, "RJ45"}, {40, "Fiber MIC"},
    {41, "Apple AUI"}, {42, "Apple GeoPort"}, {43, "PCI"}, {44, "ISA"}, {45, "EISA"}, {46, "VESA"},
    {47, "PCMCIA"}, {48, "PCMCIA Type I"}, {49, "PCMCIA Type II"}, {50, "PCMCIA Type III"},
    {51, "ZV Port"}, {52, "CardBus"}, {53, "USB"}, {54, "IEEE 1394"}, {55, "HIPPI"},
    {56, "HSSDC (6 pins)"}, {57, "GBIC"}, {58, "DIN"}, {59, "Mini-DIN"}, {60, "Micro-DIN"},
    {61, "PS/2"}, {62, "Infrared"}, {63, "HP-HIL"}, {64, "Access.bus"}, {65, "NuBus"},
    {66, "Centronics"}, {67, "Mini-Centronics"}, {68, "Mini-Centronics Type-14"},
    {69, "Mini-Centronics Type-20"}, {70, "Mini-Centronics Type-26"}, {71, "Bus Mouse"},
    {72, "ADB"}, {73, "AGP"}, {74, "VME Bus"}, {75, "VME64"}, {76, "Proprietary"},
    {77, "Proprietary Processor Card Slot"}, {78, "Proprietary Memory Card Slot"},
    {79, "Proprietary I/O Riser Slot"}, {80, "PCI-66MHZ"}, {81, "AGP2X"}, {82, "AGP4X"},
    {83, "PC-98"}, {84, "PC-98-Hireso"}, {85, "PC-H98"}, {86, "PC-98Note"}, {87, "PC-98Full"},
    {88, "SSA SCSI"}, {89, "Circular"}, {90, "On Board IDE Connector"},
    {91, "On Board Floppy Connector"}, {92, "9 Pin Dual Inline"}, {93, "25 Pin Dual Inline"},
    {94, "50 Pin Dual Inline"}, {95, "68 Pin Dual Inline"}, {96, "On Board Sound Connector"},
    {97, "Mini-jack"}, {98, "PCI-X"}, {99, "Sbus IEEE 1396-1993 32 bit"},
    {100, "Sbus IEEE 1396-1993 64 bit"}, {101, "MCA"}, {102, "GIO"}, {103, "XIO"}, {104, "HIO"},
    {105, "NGIO"}, {106, "PMC"}, {107, "MTRJ"}, {108, "VF-45"}, {109, "Future I/O"}, {110, "SC"},
    {111, "SG"}, {112, "Electrical"}, {113, "Optical"}, {114, "Ribbon"}, {115, "GLM"}, {116, "1x9"},
    {117, "Mini SG"}, {118, "LC"}, {119, "HSSC"}, {120, "VHDCI Shielded (68 pins)"},
    {121, "InfiniBand"},
};

// Lookup is a linear scan, so the ascending order of the codes is not relied upon. A code without
// an entry gives "Undefined" through the operating system language rule.
constexpr TCode kLanguages[] = {
    {1, "Arabic"}, {4, "Chinese"}, {9, "English"}, {1025, "Arabic (Saudi Arabia)"},
    {1026, "Bulgarian"}, {1027, "Catalan"}, {1028, "Chinese (Taiwan)"}, {1029, "Czech"},
    {1030, "Danish"}, {1031, "German (Germany)"}, {1032, "Greek"},
    {1033, "English (United States)"}, {1034, "Spanish (Traditional Sort)"}, {1035, "Finnish"},
    {1036, "French (France)"}, {1037, "Hebrew"}, {1038, "Hungarian"}, {1039, "Icelandic"},
    {1040, "Italian (Italy)"}, {1041, "Japanese"}, {1042, "Korean"}, {1043, "Dutch (Netherlands)"},
    {1044, "Norwegian (Bokmal)"}, {1045, "Polish"}, {1046, "Portuguese (Brazil)"},
    {1047, "Rhaeto-Romanic"}, {1048, "Romanian"}, {1049, "Russian"}, {1050, "Croatian"},
    {1051, "Slovak"}, {1052, "Albanian"}, {1053, "Swedish"}, {1054, "Thai"}, {1055, "Turkish"},
    {1056, "Urdu"}, {1057, "Indonesian"}, {1058, "Ukrainian"}, {1059, "Belarusian"},
    {1060, "Slovenian"}, {1061, "Estonian"}, {1062, "Latvian"}, {1063, "Lithuanian"},
    {1065, "Farsi"}, {1066, "Vietnamese"}, {1069, "Basque"}, {1070, "Sorbian"},
    {1071, "Macedonian (FYROM)"}, {1072, "Sutu"}, {1073, "Tsonga"}, {1074, "Tswana"},
    {1076, "Xhosa"}, {1077, "Zulu"}, {1078, "Afrikaans"}, {1080, "Faeroese"}, {1081, "Hindi"},
    {1082, "Maltese"}, {1084, "Gaelic"}, {1085, "Yiddish"}, {1086, "Malay (Malaysia)"},
    {2049, "Arabic (Iraq)"}, {2052, "Chinese (PRC)"}, {2055, "German (Switzerland)"},
    {2057, "English (United Kingdom)"}, {2058, "Spanish (Mexico)"}, {2060, "French (Belgium)"},
    {2064, "Italian (Switzerland)"}, {2067, "Dutch (Belgium)"}, {2068, "Norwegian (Nynorsk)"},
    {2070, "Portuguese (Portugal)"}, {2072, "Romanian (Moldova)"}, {2073, "Russian (Moldova)"},
    {2074, "Serbian (Latin)"}, {2077, "Swedish (Finland)"}, {3073, "Arabic (Egypt)"},
    {3076, "Chinese (Hong Kong SAR)"}, {3079, "German (Austria)"}, {3081, "English (Australia)"},
    {3082, "Spanish (International Sort)"}, {3084, "French (Canada)"}, {3098, "Serbian (Cyrillic)"},
    {4097, "Arabic (Libya)"}, {4100, "Chinese (Singapore)"}, {4103, "German (Luxembourg)"},
    {4105, "English (Canada)"}, {4106, "Spanish (Guatemala)"}, {4108, "French (Switzerland)"},
    {5121, "Arabic (Algeria)"}, {5127, "German (Liechtenstein)"}, {5129, "English (New Zealand)"},
    {5130, "Spanish (Costa Rica)"}, {5132, "French (Luxembourg)"}, {6145, "Arabic (Morocco)"},
    {6153, "English (Ireland)"}, {6154, "Spanish (Panama)"}, {7169, "Arabic (Tunisia)"},
    {7177, "English (South Africa)"}, {7178, "Spanish (Dominican Republic)"},
    {8193, "Arabic (Oman)"}, {8201, "English (Jamaica)"}, {8202, "Spanish (Venezuela)"},
    {9217, "Arabic (Yemen)"}, {9226, "Spanish (Colombia)"}, {10241, "Arabic (Syria)"},
    {10249, "English (Belize)"}, {10250, "Spanish (Peru)"}, {11265, "Arabic (Jordan)"},
    {11273, "English (Trinidad)"}, {11274, "Spanish (Argentina)"}, {12289, "Arabic (Lebanon)"},
    {12298, "Spanish (Ecuador)"}, {13313, "Arabic (Kuwait)"}, {13322, "Spanish (Chile)"},
    {14337, "Arabic (U.A.E.)"}, {14346, "Spanish (Uruguay)"}, {15361, "Arabic (Bahrain)"},
    {15370, "Spanish (Paraguay)"}, {16385, "Arabic (Qatar)"}, {16394, "Spanish (Bolivia)"},
    {17418, "Spanish (El Salvador)"}, {18442, "Spanish (Honduras)"}, {19466, "Spanish (Nicaragua)"},
    {20490, "Spanish (Puerto Rico)"},
};

// The codes have gaps, for example 20 to 23. A family code falling in a gap gives "Unknown".
constexpr TCode kProcessorFamilies[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "8086"}, {4, "80286"}, {5, "80386"}, {6, "80486"},
    {7, "8087"}, {8, "80287"}, {9, "80387"}, {10, "80487"}, {11, "Pentium brand"},
    {12, "Pentium Pro"}, {13, "Pentium II"}, {14, "Pentium processor with MMX technology"},
    {15, "Celeron"}, {16, "Pentium II Xeon"}, {17, "Pentium III"}, {18, "M1 Family"},
    {19, "M2 Family"}, {24, "K5 Family"}, {25, "K6 Family"}, {26, "K6-2"}, {27, "K6-3"},
    {28, "AMD Athlon Processor Family"}, {29, "AMD Duron Processor"}, {30, "AMD2900 Family"},
    {31, "K6-2+"}, {32, "Power PC Family"}, {33, "Power PC 601"}, {34, "Power PC 603"},
    {35, "Power PC 603+"}, {36, "Power PC 604"}, {37, "Power PC 620"}, {38, "Power PC X704"},
    {39, "Power PC 750"}, {48, "Alpha Family"}, {49, "Alpha 21064"}, {50, "Alpha 21066"},
    {51, "Alpha 21164"}, {52, "Alpha 21164PC"}, {53, "Alpha 21164a"}, {54, "Alpha 21264"},
    {55, "Alpha 21364"}, {64, "MIPS Family"}, {65, "MIPS R4000"}, {66, "MIPS R4200"},
    {67, "MIPS R4400"}, {68, "MIPS R4600"}, {69, "MIPS R10000"}, {80, "SPARC Family"},
    {81, "SuperSPARC"}, {82, "microSPARC II"}, {83, "microSPARC IIep"}, {84, "UltraSPARC"},
    {85, "UltraSPARC II"}, {86, "UltraSPARC IIi"}, {87, "UltraSPARC III"}, {88, "UltraSPARC IIIi"},
    {96, "68040"}, {97, "68xxx Family"}, {98, "68000"}, {99, "68010"}, {100, "68020"},
    {101, "68030"}, {112, "Hobbit Family"}, {120, "Crusoe TM5000 Family"},
    {121, "Crusoe TM3000 Family"}, {128, "Weitek"}, {130, "Itanium Processor"}, {131, "AMD Athlon"},
    {132, "AMD Opteron Family"}, {144, "PA-RISC Family"}, {145, "PA-RISC 8500"},
    {146, "PA-RISC 8000"}, {147, "PA-RISC 7300LC"}, {148, "PA-RISC 7200"}, {149, "PA-RISC 7100LC"},
    {150, "PA-RISC 7100"}, {160, "V30 Family"}, {176, "Pentium III Xeon"},
    {177, "Pentium III Processor with Intel SpeedStep Technology"}, {178, "Pentium 4"},
    {179, "Intel Xeon"}, {180, "AS400 Family"}, {181, "Intel Xeon processor MP"},
    {182, "AMD AthlonXP Family"}, {183, "AMD AthlonMP Family"}, {184, "Intel Itanium 2"},
    {185, "Intel Pentium M Processor"}, {190, "K7"}, {200, "IBM390 Family"}, {201, "G4"},
    {202, "G5"}, {203, "G6"}, {204, "z/Architecture base"}, {250, "i860"}, {251, "i960"},
    {260, "SH-3"}, {261, "SH-4"}, {280, "ARM"}, {281, "StrongARM"}, {300, "6x86"}, {301, "MediaGX"},
    {302, "MII"}, {320, "WinChip"}, {350, "DSP"}, {500, "Video Processor"},
};

// Translates the configuration manager error code of 1394 controllers. Codes 25 and 26 share one
// text, and any code above 31 gives "Unknown".
constexpr TCode kDeviceProblems[] = {
    {0, "This device is working properly."}, {1, "This device is not configured correctly."},
    {2, "Windows cannot load the driver for this device."},
    {3, "The driver for this device might be corrupted, or your system may be running low on memory or other resources."},
    {4, "This device is not working properly. One of its drivers or your registry might be corrupted."},
    {5, "The driver for this device needs a resource that Windows cannot manage."},
    {6, "The boot configuration for this device conflicts with other devices."},
    {7, "Cannot filter."}, {8, "The driver loader for the device is missing."},
    {9, "This device is not working properly because the controlling firmware is reporting the resources for the device incorrectly."},
    {10, "This device cannot start."}, {11, "This device failed."},
    {12, "This device cannot find enough free resources that it can use."},
    {13, "Windows cannot verify this device's resources."},
    {14, "This device cannot work properly until you restart your computer."},
    {15, "This device is not working properly because there is probably a re-enumeration problem."},
    {16, "Windows cannot identify all the resources this device uses."},
    {17, "This device is asking for an unknown resource type."},
    {18, "Reinstall the drivers for this device."}, {19, "Your registry might be corrupted."},
    {20, "Failure using the VxD loader."},
    {21, "System failure: Try changing the driver for this device. If that does not work, see your hardware documentation. Windows is removing this device."},
    {22, "This device is disabled."},
    {23, "System failure: Try changing the driver for this device. If that doesn't work, see your hardware documentation."},
    {24, "This device is not present, is not working properly, or does not have all its drivers installed."},
    {25, "Windows is still setting up this device."},
    {26, "Windows is still setting up this device."},
    {27, "This device does not have valid log configuration."},
    {28, "The drivers for this device are not installed."},
    {29, "This device is disabled because the firmware of the device did not give it the required resources."},
    {30, "This device is using an Interrupt Request (IRQ) resource that another device is using."},
    {31, "This device is not working properly because Windows cannot load the drivers required for this device."},
};

// A domain role code above 5 gives the default "Unknown".
constexpr TCode kComputerSystemDomainRole[] = {
    {0, "Standalone Workstation"}, {1, "Member Workstation"}, {2, "Standalone Server"},
    {3, "Member Server"}, {4, "Backup Domain Controller"}, {5, "Primary Domain Controller"},
};

// The computer system's power state starts at 0, while the power supply and reset tables below
// start at 1.
constexpr TCode kComputerSystemPowerState[] = {
    {0, "Unknown"}, {1, "Full Power"}, {2, "Power Save - Low Power Mode"},
    {3, "Power Save - Standby"}, {4, "Power Save - Unknown"}, {5, "Power Cycle"}, {6, "Power Off"},
    {7, "Power Save - Warning"},
};

constexpr TCode kComputerSystemPowerSupplyState[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Safe"}, {4, "Warning"}, {5, "Critical"},
    {6, "Non-recoverable"},
};

constexpr TCode kComputerSystemResetCapability[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Disabled"}, {4, "Enabled"}, {5, "Not Implemented"},
};

constexpr TCode kComputerSystemWakeUpType[] = {
    {0, "Reserved"}, {1, "Other"}, {2, "Unknown"}, {3, "APM Timer"}, {4, "Modem Ring"},
    {5, "LAN Remote"}, {6, "Power Switch"}, {7, "PCI PME#"}, {8, "AC Power Restored"},
};

// A form factor code above 23 gives "Unknown".
constexpr TCode kPhysicalMemoryFormFactor[] = {
    {0, "Unknown"}, {1, "Other"}, {2, "SIP"}, {3, "DIP"}, {4, "ZIP"}, {5, "SOJ"},
    {6, "Proprietary"}, {7, "SIMM"}, {8, "DIMM"}, {9, "TSOP"}, {10, "PGA"}, {11, "RIMM"},
    {12, "SODIMM"}, {13, "SRIMM"}, {14, "SMD"}, {15, "SSMP"}, {16, "QFP"}, {17, "TQFP"},
    {18, "SOIC"}, {19, "LCC"}, {20, "PLCC"}, {21, "BGA"}, {22, "FPBGA"}, {23, "LGA"},
};

constexpr TCode kPhysicalMemoryInterleavePosition[] = {
    {0, "Non-interleaved"}, {1, "First position"}, {2, "Second position"},
};

constexpr TCode kPhysicalMemoryMemoryType[] = {
    {0, "Unknown"}, {1, "Other"}, {2, "DRAM"}, {3, "Synchronous DRAM"}, {4, "Cache DRAM"},
    {5, "EDO"}, {6, "EDRAM"}, {7, "VRAM"}, {8, "SRAM"}, {9, "RAM"}, {10, "ROM"}, {11, "Flash"},
    {12, "EEPROM"}, {13, "FEPROM"}, {14, "EPROM"}, {15, "CDRAM"}, {16, "3DRAM"}, {17, "SDRAM"},
    {18, "SGRAM"}, {19, "RDRAM"}, {20, "DDR"},
};

// The codes are single bits, but CodeText looks up the whole value. A value with two bits set,
// such as 640 (128 + 512), finds no entry and gives "Unknown".
constexpr TCode kPhysicalMemoryTypeDetail[] = {
    {1, "Reserved"}, {2, "Other"}, {4, "Unknown"}, {8, "Fast-paged"}, {16, "Static column"},
    {32, "Pseudo-static"}, {64, "RAMBUS"}, {128, "Synchronous"}, {256, "CMOS"}, {512, "EDO"},
    {1024, "Window DRAM"}, {2048, "Cache DRAM"}, {4096, "Non-volatile"},
};

// The architecture codes have gaps: 4, 7, 8, 10 and 11 have no entry and give "Unknown".
constexpr TCode kProcessorsArchitecture[] = {
    {0, "x86"}, {1, "MIPS"}, {2, "Alpha"}, {3, "PowerPC"}, {5, "ARM"},
    {6, "Intel Itanium Processor Family (IPF)"}, {9, "x64"}, {12, "ARM64"},
};

constexpr TCode kProcessorsCpuStatus[] = {
    {0, "Unknown"}, {1, "CPU Enabled"}, {2, "CPU Disabled by User via BIOS Setup"},
    {3, "CPU Disabled By BIOS (POST Error)"}, {4, "CPU is Idle"}, {5, "Reserved"}, {6, "Reserved"},
    {7, "Other"},
};

constexpr TCode kProcessorsProcessorType[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Central Processor"}, {4, "Math Processor"},
    {5, "DSP Processor"}, {6, "Video Processor"},
};

constexpr TCode kProcessorsUpgradeMethod[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Daughter Board"}, {4, "ZIF Socket"},
    {5, "Replacement/Piggy Back"}, {6, "None"}, {7, "LIF Socket"}, {8, "Slot 1"}, {9, "Slot 2"},
    {10, "370 Pin Socket"}, {11, "Slot A"}, {12, "Slot M"}, {13, "Socket 423"},
    {14, "Socket A (Socket 462)"}, {15, "Socket 478"}, {16, "Socket 754"}, {17, "Socket 940"},
    {18, "Socket 939"},
};

// Drive type codes 0 to 6. Only the table lookup decides the text; the code is not checked against
// any disk.
constexpr TCode kLogicalDisksDriveType[] = {
    {0, "Unknown"}, {1, "No Root Directory"}, {2, "Removable Disk"}, {3, "Local Disk"},
    {4, "Network Drive"}, {5, "Compact Disk"}, {6, "RAM Disk"},
};

constexpr TCode kLogicalDisksMediaType[] = {
    {0, "Format is unknown"}, {1, "51/4-Inch Floppy Disk - 1.2Mb - 512 bytes/sector"},
    {2, "31/2-Inch Floppy Disk - 1.44Mb - 512 bytes/sector"},
    {3, "31/2-Inch Floppy Disk - 2.88Mb - 512 bytes/sector"},
    {4, "31/2-Inch Floppy Disk - 20.8Mb - 512 bytes/sector"},
    {5, "31/2-Inch Floppy Disk - 720Kb - 512 bytes/sector"},
    {6, "51/4-Inch Floppy Disk - 360Kb - 512 bytes/sector"},
    {7, "51/4-Inch Floppy Disk - 320Kb - 512 bytes/sector"},
    {8, "51/4-Inch Floppy Disk - 320Kb - 1024 bytes/sector"},
    {9, "51/4-Inch Floppy Disk - 180Kb - 512 bytes/sector"},
    {10, "51/4-Inch Floppy Disk - 160Kb - 512 bytes/sector"},
    {11, "Removable media other than floppy"}, {12, "Fixed hard disk media"},
    {13, "31/2-Inch Floppy Disk - 120Mb - 512 bytes/sector"},
    {14, "31/2-Inch Floppy Disk - 640Kb - 512 bytes/sector"},
    {15, "51/4-Inch Floppy Disk - 640Kb - 512 bytes/sector"},
    {16, "51/4-Inch Floppy Disk - 720Kb - 512 bytes/sector"},
    {17, "31/2-Inch Floppy Disk - 1.2Mb - 512 bytes/sector"},
    {18, "31/2-Inch Floppy Disk - 1.23Mb - 1024 bytes/sector"},
    {19, "51/4-Inch Floppy Disk - 1.23Mb - 1024 bytes/sector"},
    {20, "31/2-Inch Floppy Disk - 128Mb - 512 bytes/sector"},
    {21, "31/2-Inch Floppy Disk - 230Mb - 512 bytes/sector"},
    {22, "8-Inch Floppy Disk - 256Kb - 128 bytes/sector"},
};

// The admin variants are the plain codes added to the int32 minimum: -2147483648 + 1 = -2147483647
// for the print queue. CodeOf throws for anything above the int32 maximum, so these entries match
// only a value that reaches CodeOf as a negative number.
constexpr TCode kSharesType[] = {
    {0, "Disk Drive"}, {1, "Print Queue"}, {2, "Device"}, {3, "IPC"},
    {-2147483648, "Disk Drive Admin"}, {-2147483647, "Print Queue Admin"},
    {-2147483646, "Device Admin"}, {-2147483645, "IPC Admin"},
};

constexpr TCode kThreadsThreadState[] = {
    {0, "Initialized"}, {1, "Ready"}, {2, "Running"}, {3, "Standby"}, {4, "Terminated"},
    {5, "Waiting"}, {6, "Transition"}, {7, "Unknown"},
};

// Several codes share a text, such as 1, 5, 8 and 12. Lookup goes by code only, so the repeats do
// not interfere with each other.
constexpr TCode kThreadsThreadWaitReason[] = {
    {0, "Executive"}, {1, "FreePage"}, {2, "PageIn"}, {3, "PoolAllocation"}, {4, "ExecutionDelay"},
    {5, "FreePage"}, {6, "PageIn"}, {7, "Executive"}, {8, "FreePage"}, {9, "PageIn"},
    {10, "PoolAllocation"}, {11, "ExecutionDelay"}, {12, "FreePage"}, {13, "PageIn"},
    {14, "EventPairHigh"}, {15, "EventPairLow"}, {16, "LPCReceive"}, {17, "LPCReply"},
    {18, "VirtualMemory"}, {19, "PageOut"}, {20, "Unknown"},
};

// Account type codes are single bits. A combined value such as 512 + 256 finds no entry and gives
// "Unknown".
constexpr TCode kUserAccountsAccountType[] = {
    {256, "Temp Duplicate Account"}, {512, "Normal Account"}, {2048, "Interdomain Trust Account"},
    {4096, "Workstation Trust Account"}, {8192, "Server Trust Account"},
};

constexpr TCode kBatteriesBatteryStatus[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Fully Charged"}, {4, "Low"}, {5, "Critical"},
    {6, "Charging"}, {7, "Charging and High"}, {8, "Charging and Low"},
    {9, "Charging and Critical"}, {10, "Undefined"}, {11, "Partially Charged"},
};

constexpr TCode kBatteriesChemistry[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Lead Acid"}, {4, "Nickel Cadmium"},
    {5, "Nickel Metal Hydride"}, {6, "Lithium-ion"}, {7, "Zinc air"}, {8, "Lithium Polymer"},
};

// -1 is a valid code here and maps to "Undefined", distinct from the rule's "Unknown" default for
// codes that are missing.
constexpr TCode kBusesBusType[] = {
    {-1, "Undefined"}, {0, "Internal"}, {1, "ISA"}, {2, "EISA"}, {3, "MicroChannel"},
    {4, "TurboChannel"}, {5, "PCI Bus"}, {6, "VME Bus"}, {7, "NuBus"}, {8, "PCMCIA Bus"},
    {9, "C Bus"}, {10, "MPI Bus"}, {11, "MPSA Bus"}, {12, "Internal Processor"},
    {13, "Internal Power Bus"}, {14, "PNP ISA Bus"}, {15, "PNP Bus"},
    {16, "Maximum Interface Type"},
};

constexpr TCode kCacheMemoryAccess[] = {
    {0, "Unknown"}, {1, "Readable"}, {2, "Writable"}, {3, "Read/Write Supported"},
    {4, "Write Once"},
};

constexpr TCode kCacheMemoryAssociativity[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Direct Mapped"}, {4, "2-way Set-Associative"},
    {5, "4-way Set-Associative"}, {6, "Fully Associative"}, {7, "8-way Set-Associative"},
    {8, "16-way Set-Associative"},
};

constexpr TCode kCacheMemoryCacheType[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Instruction"}, {4, "Data"}, {5, "Unified"},
};

// Used for both CurrentSRAM and SupportedSRAM. Both rules go through CodeList and read an array of
// codes.
constexpr TCode kCacheMemoryCurrentSRAM[] = {
    {0, "Other"}, {1, "Unknown"}, {2, "Non-Burst"}, {3, "Burst"}, {4, "Pipeline Burst"},
    {5, "Synchronous"}, {6, "Asynchronous"},
};

constexpr TCode kCacheMemoryErrorCorrectType[] = {
    {0, "Reserved"}, {1, "Other"}, {2, "Unknown"}, {3, "None"}, {4, "Parity"},
    {5, "Single-bit ECC"}, {6, "Multi-bit ECC"},
};

// Codes 12 to 14 all read "Undefined", while a code outside 1 to 14 gives the default "Unknown".
constexpr TCode kCacheMemoryErrorInfo[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "OK"}, {4, "Bad Read"}, {5, "Parity Error"},
    {6, "Single-Bit Error"}, {7, "Double-Bit Error"}, {8, "Multi-Bit Error"}, {9, "Nibble Error"},
    {10, "Checksum Error"}, {11, "CRC Error"}, {12, "Undefined"}, {13, "Undefined"},
    {14, "Undefined"},
};

constexpr TCode kCacheMemoryLevel[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Primary"}, {4, "Secondary"}, {5, "Tertiary"},
    {6, "Not applicable"},
};

constexpr TCode kCacheMemoryLocation[] = {
    {0, "Internal"}, {1, "External"}, {2, "Reserved"}, {3, "Unknown"},
};

constexpr TCode kCacheMemoryWritePolicy[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Write Back"}, {4, "Write Through"},
    {5, "Varies with Address"}, {6, "Determination Per I/O"},
};

constexpr TCode kDesktopMonitorsDisplayType[] = {
    {0, "Unknown"}, {1, "Other"}, {2, "Multiscan Color"}, {3, "Multiscan Monochrome"},
    {4, "Fixed Frequency Color"}, {5, "Fixed Frequency Monochrome"},
};

constexpr TCode kDMAChannelsByteMode[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Does not execute in 'count by byte' mode"},
    {4, "Execute in 'count by byte' mode"},
};

constexpr TCode kDMAChannelsChannelTiming[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "ISA Compatible"}, {4, "Type A"}, {5, "Type B"},
    {6, "Type F"},
};

constexpr TCode kDMAChannelsTypeCTiming[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "ISA Compatible"}, {4, "Not Supported"}, {5, "Supported"},
};

constexpr TCode kDMAChannelsWordMode[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Does not execute in 'count by word' mode"},
    {4, "Execute in 'count by word' mode"},
};

constexpr TCode kIRQResourcesTriggerLevel[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Active Low"}, {4, "Active High"},
};

constexpr TCode kIRQResourcesTriggerType[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Level"}, {4, "Edge"},
};

constexpr TCode kKeyboardPassword[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Disabled"}, {4, "Enabled"}, {5, "Not Implemented"},
};

constexpr TCode kNetworkAdapterConfigurationsIGMPLevel[] = {
    {0, "No Multicast"}, {1, "IP Multicast"}, {2, "IP & IGMP multicast (default)"},
};

constexpr TCode kNetworkAdapterConfigurationsIPXMediaType[] = {
    {1, "Ethernet"}, {2, "Token ring"}, {3, "FDDI"}, {8, "ARCNET"},
};

constexpr TCode kPhysicalMemoryArrayLocation[] = {
    {0, "Reserved"}, {1, "Other"}, {2, "Unknown"}, {3, "System board or motherboard"},
    {4, "ISA add-on card"}, {5, "EISA add-on card"}, {6, "PCI add-on card"}, {7, "MCA add-on card"},
    {8, "PCMCIA add-on card"}, {9, "Proprietary add-on card"}, {10, "NuBus"},
    {11, "PC-98/C20 add-on card"}, {12, "PC-98/C24 add-on card"}, {13, "PC-98/E add-on card"},
    {14, "PC-98/Local bus add-on card"},
};

constexpr TCode kPhysicalMemoryArrayMemoryErrorCorrection[] = {
    {0, "Reserved"}, {1, "Other"}, {2, "Unknown"}, {3, "None"}, {4, "Parity"},
    {5, "Single-bit ECC"}, {6, "Multi-bit ECC"}, {7, "CRC"},
};

constexpr TCode kPhysicalMemoryArrayUse[] = {
    {0, "Reserved"}, {1, "Other"}, {2, "Unknown"}, {3, "System memory"}, {4, "Video memory"},
    {5, "Flash memory"}, {6, "Non-volatile RAM"}, {7, "Cache memory"},
};

constexpr TCode kPointingDevicesDeviceInterface[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Serial"}, {4, "PS/2"}, {5, "Infrared"}, {6, "HP-HIL"},
    {7, "Bus mouse"}, {8, "ADB (Apple Desktop Bus)"}, {160, "Bus mouse DB-9"},
    {161, "Bus mouse micro-DIN"}, {162, "USB"},
};

constexpr TCode kPointingDevicesHandedness[] = {
    {0, "Unknown"}, {1, "Not Applicable"}, {2, "Right Handed Operation"},
    {3, "Left Handed Operation"},
};

constexpr TCode kPointingDevicesPointingType[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Mouse"}, {4, "Track Ball"}, {5, "Track Point"},
    {6, "Glide Point"}, {7, "Touch Pad"}, {8, "Touch Screen"}, {9, "Mouse - Optical Sensor"},
};

constexpr TCode kPortConnectorsPortType[] = {
    {0, "None"}, {1, "Parallel Port XT/AT Compatible"}, {2, "Parallel Port PS/2"},
    {3, "Parallel Port ECP"}, {4, "Parallel Port EPP"}, {5, "Parallel Port ECP/EPP"},
    {6, "Serial Port XT/AT Compatible"}, {7, "Serial Port 16450 Compatible"},
    {8, "Serial Port 16550 Compatible"}, {9, "Serial Port 16550A Compatible"}, {10, "SCSI Port"},
    {11, "MIDI Port"}, {12, "Joy Stick Port"}, {13, "Keyboard Port"}, {14, "Mouse Port"},
    {15, "SSA SCSI"}, {16, "USB"}, {17, "FireWire (IEEE P1394)"}, {18, "PCMCIA Type I"},
    {19, "PCMCIA Type II"}, {20, "PCMCIA Type III"}, {21, "CardBus"}, {22, "Access Bus Port"},
    {23, "SCSI II"}, {24, "SCSI Wide"}, {25, "PC-98"}, {26, "PC-98-Hireso"}, {27, "PC-H98"},
    {28, "Video Port"}, {29, "Audio Port"}, {30, "Modem Port"}, {31, "Network Port"},
    {32, "8251 Compatible"}, {33, "8251 FIFO Compatible"},
};

constexpr TCode kPrintersCapabilities[] = {
    {0, "Unknown"}, {1, "Other"}, {2, "Color Printing"}, {3, "Duplex Printing"}, {4, "Copies"},
    {5, "Collation"}, {6, "Stapling"}, {7, "Transparency Printing"}, {8, "Punch"}, {9, "Cover"},
    {10, "Bind"}, {11, "Black and White Printing"}, {12, "One-Sided"}, {13, "Two-Sided Long Edge"},
    {14, "Two-Sided Short Edge"}, {15, "Portrait"}, {16, "Landscape"}, {17, "Reverse Portrait"},
    {18, "Reverse Landscape"}, {19, "Quality High"}, {20, "Quality Normal"}, {21, "Quality Low"},
};

constexpr TCode kPrintersDetectedErrorState[] = {
    {0, "Unknown"}, {1, "Other"}, {2, "No Error"}, {3, "Low Paper"}, {4, "No Paper"},
    {5, "Low Toner"}, {6, "No Toner"}, {7, "Door Open"}, {8, "Jammed"}, {9, "Offline"},
    {10, "Service Requested"}, {11, "Output Bin Full"},
};

constexpr TCode kPrintersPrinterStatus[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Idle"}, {4, "Printing"}, {5, "Warmup"},
    {6, "Stopped printing"}, {7, "Offline"},
};

constexpr TCode kPrinterConfigurationsColor[] = {
    {1, "Monochrome"}, {2, "Color"},
};

// Only codes 1 to 5 have texts. The rule's threshold of 6 turns any higher code into "Driver
// Defined".
constexpr TCode kPrinterConfigurationsDitherType[] = {
    {1, "No Dithering"}, {2, "Coarse Brush"}, {3, "Fine Brush"}, {4, "Line Art"}, {5, "Greyscale"},
};

// Shared with the ICMIntent metric of video controllers.
constexpr TCode kPrinterConfigurationsICMIntent[] = {
    {1, "Saturation"}, {2, "Contrast"}, {3, "Exact Color"},
};

// The rule's threshold of 256 turns codes from 256 up into "Driver Defined", while 4 to 255 give
// "Unknown".
constexpr TCode kPrinterConfigurationsMediaType[] = {
    {1, "Standard"}, {2, "Transparency"}, {3, "Glossy"},
};

constexpr TCode kPrinterConfigurationsOrientation[] = {
    {1, "Portrait"}, {2, "Landscape"},
};

// Only negative codes are listed. The PrintQuality form shows positive values as dots per inch
// instead of looking them up.
constexpr TCode kPrinterConfigurationsPrintQuality[] = {
    {-1, "Draft"}, {-2, "Low"}, {-3, "Medium"}, {-4, "High"},
};

constexpr TCode kPrinterConfigurationsTTOption[] = {
    {1, "Bitmap"}, {2, "Downloaded"}, {3, "Substitute"},
};

constexpr TCode kPrinterDriversVersion[] = {
    {0, "Win9x"}, {1, "Win351"}, {2, "NT40"}, {3, "Win2k"},
};

constexpr TCode kSerialPortsCapabilities[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "XT/AT Compatible"}, {4, "16450 Compatible"},
    {5, "16550 Compatible"}, {6, "16550A Compatible"}, {160, "8251 Compatible"},
    {161, "8251FIFO Compatible"},
};

// Also used for the StatusInfo metric of sound devices.
constexpr TCode kSerialPortsStatusInfo[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Enabled"}, {4, "Disabled"}, {5, "Not Applicable"},
};

constexpr TCode kSystemSlotsCurrentUsage[] = {
    {0, "Reserved"}, {1, "Other"}, {2, "Unknown"}, {3, "Available"}, {4, "In use"},
};

// The texts are bus widths written as text. The result stays a text value, not a number.
constexpr TCode kSystemSlotsMaxDataWidth[] = {
    {0, "8"}, {1, "16"}, {2, "32"}, {3, "64"}, {4, "128"},
};

constexpr TCode kSystemSlotsVccMixedVoltageSupport[] = {
    {0, "Unknown"}, {1, "Other"}, {2, "3.3V"}, {3, "5V"},
};

constexpr TCode kVideoControllersAcceleratorCapabilities[] = {
    {0, "Unknown"}, {1, "Other"}, {2, "Graphics Accelerator"}, {3, "3D Accelerator"},
};

constexpr TCode kVideoControllersCurrentScanMode[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "Interlaced"}, {4, "Non-Interlaced"},
};

constexpr TCode kVideoControllersDitherType[] = {
    {1, "No dithering"}, {2, "Dithering with a coarse brush"}, {3, "Dithering with a fine brush"},
    {4, "Line art dithering"}, {5, "Device does gray scaling"},
};

constexpr TCode kVideoControllersICMMethod[] = {
    {1, "Disabled"}, {2, "Windows"}, {3, "Device Driver"}, {4, "Destination Device"},
};

constexpr TCode kVideoControllersVideoArchitecture[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "CGA"}, {4, "EGA"}, {5, "VGA"}, {6, "SVGA"}, {7, "MDA"},
    {8, "HGC"}, {9, "MCGA"}, {10, "8514A"}, {11, "XGA"}, {12, "Linear Frame Buffer"},
    {160, "PC-98"},
};

// A video memory type above 13 gives "Unknown".
constexpr TCode kVideoControllersVideoMemoryType[] = {
    {1, "Other"}, {2, "Unknown"}, {3, "VRAM"}, {4, "DRAM"}, {5, "SRAM"}, {6, "WRAM"},
    {7, "EDO RAM"}, {8, "Burst Synchronous DRAM"}, {9, "Pipelined Burst SRAM"}, {10, "CDRAM"},
    {11, "3DRAM"}, {12, "SDRAM"}, {13, "SGRAM"},
};

// Objects and metrics in the order they are tested.
const TRule kRules[] = {
    {"Operating System", "SystemDrive", TForm::SystemDrive, {}},
    {"Operating System", "Version", TForm::Version, {}},
    {"Operating System", "OperatingSystem", TForm::Caption, {}},
    {"Operating System", "SystemDriveFileSystem", TForm::SystemDriveFileSystem, {}},
    {"Operating System", "OSLanguage", TForm::CodeText, kLanguages, "Undefined"},
    {"Operating System", "InstallDate", TForm::DateTime, {}},
    {"Operating System", "LastBootUpTime", TForm::DateTime, {}},
    {"Computer System", "TotalPhysicalMemory", TForm::TotalPhysicalMemory, {}},
    {"Computer System", "ProcessorCount", TForm::ProcessorCount, {}},
    {"Computer System", "UserName", TForm::UserName, {}},
    {"Computer System", "DomainRole", TForm::CodeText, kComputerSystemDomainRole},
    {"Computer System", "PowerState", TForm::CodeText, kComputerSystemPowerState},
    {"Computer System", "PowerSupplyState", TForm::CodeText, kComputerSystemPowerSupplyState},
    {"Computer System", "ResetCapability", TForm::CodeText, kComputerSystemResetCapability},
    {"Computer System", "WakeUpType", TForm::CodeText, kComputerSystemWakeUpType},
    {"Physical Memory", "Capacity", TForm::Megabytes, {}},
    {"Physical Memory", "FormFactor", TForm::CodeText, kPhysicalMemoryFormFactor},
    {"Physical Memory", "InterleavePosition", TForm::CodeText, kPhysicalMemoryInterleavePosition},
    {"Physical Memory", "MemoryType", TForm::CodeText, kPhysicalMemoryMemoryType},
    {"Physical Memory", "TypeDetail", TForm::CodeText, kPhysicalMemoryTypeDetail},
    {"Processors", "Architecture", TForm::CodeText, kProcessorsArchitecture},
    {"Processors", "Availability", TForm::CodeText, kProcessorAvailability},
    {"Processors", "CpuStatus", TForm::CodeText, kProcessorsCpuStatus},
    {"Processors", "Family", TForm::CodeText, kProcessorFamilies},
    {"Processors", "Name", TForm::Trimmed, {}},
    {"Processors", "ShortName", TForm::ShortName, {}},
    {"Processors", "ProcessorType", TForm::CodeText, kProcessorsProcessorType},
    {"Processors", "UpgradeMethod", TForm::CodeText, kProcessorsUpgradeMethod},
    {"Logical Disks", "DriveType", TForm::CodeText, kLogicalDisksDriveType},
    {"Logical Disks", "FreeSpace", TForm::Gigabytes, {}},
    {"Logical Disks", "MediaType", TForm::CodeText, kLogicalDisksMediaType},
    {"Logical Disks", "Size", TForm::Gigabytes, {}},
    {"Disk Drives", "Capabilities", TForm::CodeList, kDriveCapabilities},
    {"Disk Drives", "Size", TForm::Gigabytes, {}},
    {"Disk Drives", "Availability", TForm::CodeText, kDeviceAvailability},
    {"Shares", "Type", TForm::CodeText, kSharesType},
    {"Threads", "ThreadState", TForm::CodeText, kThreadsThreadState},
    {"Threads", "ThreadWaitReason", TForm::CodeText, kThreadsThreadWaitReason},
    {"User Accounts", "AccountType", TForm::CodeText, kUserAccountsAccountType},
    {"1394 Controllers", "ConfigManagerErrorCode", TForm::CodeText, kDeviceProblems},
    {"Batteries", "Availability", TForm::CodeText, kDeviceAvailability},
    {"Batteries", "BatteryStatus", TForm::CodeText, kBatteriesBatteryStatus},
    {"Batteries", "Chemistry", TForm::CodeText, kBatteriesChemistry},
    {"BIOS", "ReleaseDate", TForm::ReleaseDate, {}},
    {"BIOS", "SerialNumber", TForm::SerialNumber, {}},
    {"Buses", "BusType", TForm::CodeText, kBusesBusType},
    {"Cache Memory", "Access", TForm::CodeText, kCacheMemoryAccess},
    {"Cache Memory", "Associativity", TForm::CodeText, kCacheMemoryAssociativity},
    {"Cache Memory", "CacheType", TForm::CodeText, kCacheMemoryCacheType},
    {"Cache Memory", "CurrentSRAM", TForm::CodeList, kCacheMemoryCurrentSRAM},
    {"Cache Memory", "ErrorCorrectType", TForm::CodeText, kCacheMemoryErrorCorrectType},
    {"Cache Memory", "ErrorInfo", TForm::CodeText, kCacheMemoryErrorInfo},
    {"Cache Memory", "Level", TForm::CodeText, kCacheMemoryLevel},
    {"Cache Memory", "Location", TForm::CodeText, kCacheMemoryLocation},
    {"Cache Memory", "SupportedSRAM", TForm::CodeList, kCacheMemoryCurrentSRAM},
    {"Cache Memory", "WritePolicy", TForm::CodeText, kCacheMemoryWritePolicy},
    {"CDROM Drives", "Availability", TForm::CodeText, kDeviceAvailability},
    {"CDROM Drives", "Capabilities", TForm::CodeList, kDriveCapabilities},
    {"Desktop Monitors", "Availability", TForm::CodeText, kDeviceAvailability},
    {"Desktop Monitors", "DisplayType", TForm::CodeText, kDesktopMonitorsDisplayType},
    {"DMA Channels", "Availability", TForm::CodeText, kResourceAvailability},
    {"DMA Channels", "ByteMode", TForm::CodeText, kDMAChannelsByteMode},
    {"DMA Channels", "ChannelTiming", TForm::CodeText, kDMAChannelsChannelTiming},
    {"DMA Channels", "TypeCTiming", TForm::CodeText, kDMAChannelsTypeCTiming},
    {"DMA Channels", "WordMode", TForm::CodeText, kDMAChannelsWordMode},
    {"Floppy Controllers", "Availability", TForm::CodeText, kDeviceAvailability},
    {"Floppy Drives", "Availability", TForm::CodeText, kDeviceAvailability},
    {"Infrared Device", "Availability", TForm::CodeText, kDeviceAvailability},
    {"IRQ Resources", "Availability", TForm::CodeText, kResourceAvailability},
    {"IRQ Resources", "TriggerLevel", TForm::CodeText, kIRQResourcesTriggerLevel},
    {"IRQ Resources", "TriggerType", TForm::CodeText, kIRQResourcesTriggerType},
    {"Keyboard", "Availability", TForm::CodeText, kDeviceAvailability},
    {"Keyboard", "Password", TForm::CodeText, kKeyboardPassword},
    {"Network Adapters", "Availability", TForm::CodeText, kDeviceAvailability},
    {"Network Adapter Configurations", "DefaultIPGateway", TForm::TextList, {}},
    {"Network Adapter Configurations", "DNSDomainSuffixSearchOrder", TForm::TextList, {}},
    {"Network Adapter Configurations", "DNSServerSearchOrder", TForm::TextList, {}},
    {"Network Adapter Configurations", "GatewayCostMetric", TForm::TextList, {}},
    {"Network Adapter Configurations", "IPAddress", TForm::TextList, {}},
    {"Network Adapter Configurations", "IPSecPermitIPProtocols", TForm::TextList, {}},
    {"Network Adapter Configurations", "IPSecPermitTCPPorts", TForm::TextList, {}},
    {"Network Adapter Configurations", "IPSecPermitUDPPorts", TForm::TextList, {}},
    {"Network Adapter Configurations", "IPSubnet", TForm::TextList, {}},
    {"Network Adapter Configurations", "IPXFrameType", TForm::TextList, {}},
    {"Network Adapter Configurations", "IPXNetworkNumber", TForm::TextList, {}},
    {"Network Adapter Configurations", "IGMPLevel", TForm::CodeText, kNetworkAdapterConfigurationsIGMPLevel},
    {"Network Adapter Configurations", "IPXMediaType", TForm::CodeText, kNetworkAdapterConfigurationsIPXMediaType},
    {"Network Adapter Configurations", "DHCPLeaseObtained", TForm::DateTime, {}},
    {"Network Adapter Configurations", "DHCPLeaseExpires", TForm::DateTime, {}},
    {"Parallel Ports", "Availability", TForm::CodeText, kDeviceAvailability},
    {"PCMCIA Controllers", "Availability", TForm::CodeText, kDeviceAvailability},
    {"Physical Memory Array", "Location", TForm::CodeText, kPhysicalMemoryArrayLocation},
    {"Physical Memory Array", "Max Capacity", TForm::Megabytes, {}},
    {"Physical Memory Array", "MemoryErrorCorrection", TForm::CodeText, kPhysicalMemoryArrayMemoryErrorCorrection},
    {"Physical Memory Array", "Use", TForm::CodeText, kPhysicalMemoryArrayUse},
    {"Pointing Devices", "DeviceInterface", TForm::CodeText, kPointingDevicesDeviceInterface},
    {"Pointing Devices", "Handedness", TForm::CodeText, kPointingDevicesHandedness},
    {"Pointing Devices", "PointingType", TForm::CodeText, kPointingDevicesPointingType},
    {"Port Connectors", "ConnectorType", TForm::CodeList, kConnectorTypes},
    {"Port Connectors", "PortType", TForm::CodeText, kPortConnectorsPortType},
    {"Printers", "Attributes", TForm::PrinterAttributes, {}},
    {"Printers", "Capabilities", TForm::CodeList, kPrintersCapabilities},
    {"Printers", "DetectedErrorState", TForm::CodeText, kPrintersDetectedErrorState},
    {"Printers", "PrinterPaperNames", TForm::TextList, {}},
    {"Printers", "PrinterStatus", TForm::CodeText, kPrintersPrinterStatus},
    {"Printer Configurations", "Color", TForm::CodeText, kPrinterConfigurationsColor},
    {"Printer Configurations", "DitherType", TForm::CodeTextAtLeast, kPrinterConfigurationsDitherType, "Unknown", 6},
    {"Printer Configurations", "ICMIntent", TForm::CodeText, kPrinterConfigurationsICMIntent},
    {"Printer Configurations", "MediaType", TForm::CodeTextAtLeast, kPrinterConfigurationsMediaType, "Unknown", 256},
    {"Printer Configurations", "Orientation", TForm::CodeText, kPrinterConfigurationsOrientation},
    {"Printer Configurations", "PrintQuality", TForm::PrintQuality, kPrinterConfigurationsPrintQuality},
    {"Printer Configurations", "TTOption", TForm::CodeText, kPrinterConfigurationsTTOption},
    {"Printer Drivers", "DependentFiles", TForm::TextList, {}},
    {"Printer Drivers", "Version", TForm::CodeText, kPrinterDriversVersion},
    {"Serial Ports", "Availability", TForm::CodeText, kDeviceAvailability},
    {"Serial Ports", "Capabilities", TForm::CodeList, kSerialPortsCapabilities},
    {"Serial Ports", "StatusInfo", TForm::CodeText, kSerialPortsStatusInfo},
    {"Sound Devices", "StatusInfo", TForm::CodeText, kSerialPortsStatusInfo},
    {"System Slots", "ConnectorType", TForm::CodeList, kConnectorTypes},
    {"System Slots", "CurrentUsage", TForm::CodeText, kSystemSlotsCurrentUsage},
    {"System Slots", "MaxDataWidth", TForm::CodeText, kSystemSlotsMaxDataWidth},
    {"System Slots", "VccMixedVoltageSupport", TForm::CodeList, kSystemSlotsVccMixedVoltageSupport},
    {"Video Controllers", "AcceleratorCapabilities", TForm::CodeList, kVideoControllersAcceleratorCapabilities},
    {"Video Controllers", "Availability", TForm::CodeText, kDeviceAvailability},
    {"Video Controllers", "CurrentScanMode", TForm::CodeText, kVideoControllersCurrentScanMode},
    {"Video Controllers", "DitherType", TForm::CodeText, kVideoControllersDitherType},
    {"Video Controllers", "DriverDate", TForm::DateTime, {}},
    {"Video Controllers", "ICMIntent", TForm::CodeText, kPrinterConfigurationsICMIntent},
    {"Video Controllers", "ICMMethod", TForm::CodeText, kVideoControllersICMMethod},
    {"Video Controllers", "VideoArchitecture", TForm::CodeText, kVideoControllersVideoArchitecture},
    {"Video Controllers", "VideoMemoryType", TForm::CodeText, kVideoControllersVideoMemoryType},
    {"Motherboard", "ConfigOptions", TForm::TextList, {}},
    {"Motherboard", "SerialNumber", TForm::SerialNumberText, {}},
    {"Print Jobs", "TimeSubmitted", TForm::DateTime, {}},
};

// Returned for empty joined lists, blank serial numbers, attribute values with no named bits and
// null file systems. InformationText also passes an incoming value equal to it through unchanged
// for most forms.
const char* const kPlaceholder = "N/A";
// Returned for date texts too short to parse and for print qualities that are neither listed nor
// positive.
const char* const kUnknown = "Unknown";

// Linear search of kRules that returns the first rule whose object and metric both match, or
// nullptr. Metric names repeat across objects ("Size", "Availability"), so both strings must
// match. The pointer refers to the static table and stays valid for the life of the program.
const TRule* FindRule(const std::string& object, const std::string& metric) {
    for (const TRule& rule : kRules)
        if (object == rule.Object && metric == rule.Metric)
            return &rule;
    return nullptr;
}

// Scans the table front to back and returns the text of the first entry with the code, or nullptr
// when no entry has it; an empty span always gives nullptr. The 64-bit code is compared against
// the 32-bit entries, so a code outside the int32 range never matches.
const char* TextOf(TCodeMap map, int64_t code) {
    for (const TCode& entry : map)
        if (entry.Code == code)
            return entry.Text;
    return nullptr;
}

// The value as a code: numbers rounded, texts of digits read; more than 32 bits fail.
int32_t CodeOf(const TWmiValue& value) {
    int64_t code = VarToInt64(value);
    // The range check keeps the narrowing cast below exact. For example, 4294967295 throws
    // std::overflow_error instead of wrapping to -1.
    if (code < std::numeric_limits<int32_t>::min() || code > std::numeric_limits<int32_t>::max())
        throw std::overflow_error("Code out of range");
    return static_cast<int32_t>(code);
}

// Throws std::invalid_argument for any value that is not an array, so list forms fail on a single
// scalar rather than treating it as one element. The returned reference points into value, which
// must outlive its use.
const std::vector<TWmiValue>& ArrayOf(const TWmiValue& value) {
    if (value.Kind() != TWmiKind::Array)
        throw std::invalid_argument("Not an array");
    return value.AsArray();
}

// Items joined by "; "; nothing to show gives the placeholder.
std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i ? "; " : "") + items[i];
    // Only a completely empty result becomes the placeholder: {} and {""} give "N/A". Separators
    // are added by position, so {"", "x"} gives "; x".
    return text.empty() ? kPlaceholder : text;
}

// Every byte up to and including the space counts as blank, so tabs, line breaks and NUL are
// trimmed too. The unsigned cast keeps bytes from 0x80 up from being read as negative and counted
// as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Narrows a view from both ends and copies only what remains, so an all-blank text gives an empty
// string.
std::string Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// The decimal number of length characters at from (counted from 1) of a CIM date.
int DatePart(const std::string& text, size_t from, size_t length) {
    // substr counts its start from 0, hence from - 1. It throws std::out_of_range when the start
    // lies past the end, which is why both callers check the text's length first.
    std::string_view part = std::string_view(text).substr(from - 1, length);
    int number = 0;
    // from_chars skips no spaces and accepts no plus sign, so " 7" or "+7" fail the checks below.
    // A minus sign is read, and "-1" is then rejected by the range test.
    auto result = std::from_chars(part.data(), part.data() + part.size(), number);
    // The part must be non-empty and consumed to its end. "1a" reads 1 but stops at "a", so it
    // throws std::invalid_argument like a text with no digits.
    if (part.empty() || result.ec != std::errc() || result.ptr != part.data() + part.size() ||
        number < 0 || number > 65535)
        throw std::invalid_argument("Date part is no number");
    return number;
}

// Reads the fixed positions of a CIM date and time: year in characters 1 to 4, then month, day,
// hour, minute and second two characters each, up to character 14. The length test demands at
// least 14 characters, exactly enough for the seconds. Shorter texts, "N/A" among them, give
// "Unknown" instead of throwing. FormatDateTime checks each part's range and leaves out a midnight
// time.
std::string CimDateTime(const std::string& text, const TRegionalFormat& format) {
    if (text.size() <= 13)
        return kUnknown;
    return FormatDateTime(format, DatePart(text, 1, 4), DatePart(text, 5, 2), DatePart(text, 7, 2),
                          DatePart(text, 9, 2), DatePart(text, 11, 2), DatePart(text, 13, 2));
}

// Reads only the first eight characters (year, month and day), so any time that follows is
// ignored. Texts of seven characters or fewer give "Unknown".
std::string CimDate(const std::string& text, const TRegionalFormat& format) {
    if (text.size() <= 7)
        return kUnknown;
    return FormatDate(format, DatePart(text, 1, 4), DatePart(text, 5, 2), DatePart(text, 7, 2));
}

// Replaces only the first occurrence and leaves the text alone when what is absent.
void ReplaceFirst(std::string& text, std::string_view what, std::string_view with) {
    if (size_t at = text.find(what); at != std::string::npos)
        text.replace(at, what.size(), with);
}

// Each vendor prefix is removed only at the very start, and 10 and 13 are the lengths of the two
// prefixes tested. Each shortening then applies to its first occurrence only, and only the first
// comma goes: "X Standard Edition, Y" becomes "X Std. Ed. Y".
std::string ShortCaption(std::string text) {
    if (text.rfind("Microsoft ", 0) == 0)
        text.erase(0, 10);
    if (text.rfind("Microsoft(R) ", 0) == 0)
        text.erase(0, 13);
    ReplaceFirst(text, "Windows(R)", "Windows");
    ReplaceFirst(text, "Advanced", "Adv.");
    ReplaceFirst(text, "Standard", "Std.");
    ReplaceFirst(text, "Edition", "Ed.");
    ReplaceFirst(text, "Enterprise", "Ent.");
    ReplaceFirst(text, ",", "");
    return text;
}

// Lowers byte by byte with std::tolower, so the length and every position stay as in the input.
// RemoveEveryIgnoringCase relies on this to erase in the original text at a position found in the
// lowered copy.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// what must already be lower case, because only text is lowered. The text is lowered again on each
// pass since erasing shifts the positions. Removal repeats until no occurrence is left, so
// "(R)(r)" disappears entirely.
void RemoveEveryIgnoringCase(std::string& text, const std::string& what) {
    for (size_t at; (at = Lower(text).find(what)) != std::string::npos;)
        text.erase(at, what.size());
}

// Trims, removes every "(r)" and "(tm)" in any case, then cuts the name at " CPU" or "processor"
// and collapses double spaces. Traced: "  Foo(R) Bar(TM) CPU 2.0GHz" becomes "Foo Bar CPU 2.0GHz",
// then "Foo Bar", which is returned.
std::string ShortProcessorName(const std::string& name) {
    std::string text = Trim(name);
    RemoveEveryIgnoringCase(text, "(r)");
    RemoveEveryIgnoringCase(text, "(tm)");
    // " CPU" is matched case-sensitively, and everything from it on is dropped, a clock speed
    // included.
    if (size_t at = text.find(" CPU"); at != std::string::npos)
        text.erase(at);
    // "processor" is found ignoring case, and again the rest of the name is cut.
    if (size_t at = Lower(text).find("processor"); at != std::string::npos)
        text.erase(at);
    // Removing "(r)" from "A (R) B" leaves "A  B". Each pass deletes one space of a pair until no
    // pair remains, and the final Trim drops a space left before the cut.
    for (size_t at; (at = text.find("  ")) != std::string::npos;)
        text.erase(at, 1);
    return Trim(text);
}

// Names the set attribute bits from the highest down, joined by "; ". The table is scanned by
// exact bit value through TextOf, and bits with no entry add no text.
std::string PrinterAttributes(int64_t attributes) {
    static const TCode kBits[] = {
        {1, "Queued; "},         {2, "Direct; "},       {4, "Default; "},          {8, "Shared; "},
        {16, "Network; "},       {32, "Hidden; "},      {64, "Local; "},           {128, "EnableDevQ; "},
        {256, "KeepPrintedJobs; "}, {512, "DoCompleteFirst; "}, {1024, "WorkOffline; "},
        {2048, "EnableBIDI; "},  {4096, "RawOnly; "},   {8192, "Published; "},
    };
    std::string text;
    // bit walks down by halving from 65536 to 1 and then to 0, which ends the loop even when rest
    // is still non-zero.
    int64_t bit = 65536, rest = attributes;
    while (rest != 0 && bit != 0) {
        // The division test is the same as rest >= bit for positive numbers. For values from 0 to
        // 131071 it picks exactly the set bits. A negative value never passes, so bit falls to 0
        // and the result is the placeholder.
        if (static_cast<double>(rest) / static_cast<double>(bit) < 1) {
            bit /= 2;
            continue;
        }
        rest -= bit;
        // Bits from 16384 up have no entry, so they are subtracted without adding text.
        if (const char* name = TextOf(kBits, bit))
            text += name;
        bit /= 2;
    }
    // Every name ends with "; ", so dropping the last two characters removes the trailing
    // separator: 72 (64 + 8) builds "Local; Shared; " and returns "Local; Shared".
    if (text.size() >= 2)
        text.resize(text.size() - 2);
    return text.empty() ? kPlaceholder : text;
}

// Finds the file system of the drive that holds the value's path by reading the logical-disk table
// already in the connection. It throws when the value is empty or the table is absent, and falls
// back to the value's own text when the drive has no row.
std::string SystemDriveFileSystem(const TWmiValue& value, const TConnection& connection) {
    std::string text = value.ToText();
    if (text.empty())
        throw std::invalid_argument("No system drive");
    // Only the first character is taken as the drive letter: "C:\WINDOWS" gives "C:".
    std::string drive = text.substr(0, 1) + ":";
    const TDataTables& tables = connection.Tables;
    // The table must have been read into the connection before this rule converts; otherwise
    // std::runtime_error is thrown.
    int table = tables.IndexOfTable(std::string(kInformationGroup) + ";Win32_LogicalDisk");
    if (table < 0)
        throw std::runtime_error("Logical disks not read");
    // When the table has no row for the drive, the whole original text is returned, not the drive
    // or the placeholder.
    if (tables.GetRowIndex(table, drive) < 0)
        return text;
    const TDataValue* cell = connection.FindCell({kInformationGroup, "Win32_LogicalDisk", "FileSystem", drive});
    // A null FileSystem cell shows as the placeholder; any other value is shown as its text.
    return cell->Value.IsNull() ? kPlaceholder : cell->Value.ToText();
}

// Applies the rule's form to one value. Most branches return text; Megabytes returns a double, the
// two connection forms return integers, and SerialNumber may return the original value. Exceptions
// from the helpers propagate to the caller.
TWmiValue Convert(const TRule& rule, const TWmiValue& value, TConnection& connection,
                  const TRegionalFormat& format) {
    // Wraps a string as a text value so each branch reads as a single return.
    auto text = [](std::string t) { return TWmiValue::Text(std::move(t)); };
    switch (rule.Form) {
    case TForm::CodeText:
    case TForm::CodeTextAtLeast: {
        // CodeOf throws for values beyond the int32 range, so such a code becomes an error rather
        // than the default text.
        int32_t code = CodeOf(value);
        if (const char* name = TextOf(rule.Map, code))
            return text(name);
        // The threshold is tested only after the table misses. Printer DitherType 7 gives "Driver
        // Defined" (7 >= 6), while DitherType 0 gives "Unknown".
        if (rule.Form == TForm::CodeTextAtLeast && code >= rule.DriverDefinedFrom)
            return text("Driver Defined");
        return text(rule.Default);
    }
    case TForm::CodeList: {
        std::vector<std::string> names;
        // Elements go through VarToInt64 directly, without CodeOf's range check, and codes missing
        // from the table are skipped. An array of nothing but unknown codes therefore yields the
        // placeholder.
        for (const TWmiValue& item : ArrayOf(value))
            if (const char* name = TextOf(rule.Map, VarToInt64(item)))
                names.emplace_back(name);
        return text(Joined(names));
    }
    case TForm::TextList: {
        std::vector<std::string> items;
        // Every element is shown through its text, empty ones included, and only an array with no
        // text at all becomes the placeholder.
        for (const TWmiValue& item : ArrayOf(value))
            items.push_back(item.ToText());
        return text(Joined(items));
    }
    case TForm::DateTime:
        return text(CimDateTime(value.ToText(), format));
    case TForm::ReleaseDate:
        return text(CimDate(value.ToText(), format));
    case TForm::Gigabytes:
        // Always text, with two decimals and the regional decimal separator from format.
        return text(FormatTwoDecimals(format, BytesToGB(VarToInt64(value))));
    case TForm::Megabytes:
        // Unlike Gigabytes this returns a number, so the text is left to the caller.
        return TWmiValue::Double(BytesToMB(VarToInt64(value)));
    case TForm::SystemDrive: {
        std::string drive = value.ToText();
        size_t colon = drive.find(':');
        // Keeps everything up to and including the first colon.
        return text(colon == std::string::npos ? std::string() : drive.substr(0, colon + 1));
    }
    case TForm::Version: {
        std::string version = value.ToText();
        // With a single dot, "1.2" gives "1"; every text after the last dot is dropped.
        size_t dot = version.rfind('.');
        if (dot == std::string::npos)
            throw std::invalid_argument("Version without a part");
        return text(version.substr(0, dot));
    }
    case TForm::Caption:
        return text(ShortCaption(value.ToText()));
    case TForm::SystemDriveFileSystem:
        return text(SystemDriveFileSystem(value, connection));
    case TForm::TotalPhysicalMemory:
        // The value is not read; the total comes from the connection, which is why
        // ReadsPlaceholder lets the placeholder through here.
        return TWmiValue::Int(connection.TotalPhysicalMemoryMB());
    case TForm::ProcessorCount:
        // The value is not read here either; the count comes from the connection.
        return TWmiValue::Int(connection.ProcessorCount());
    case TForm::UserName: {
        std::string name = value.ToText();
        size_t slash = name.find('\\');
        return text(slash == std::string::npos ? name : name.substr(slash + 1));
    }
    case TForm::Trimmed:
        return text(Trim(value.ToText()));
    case TForm::ShortName:
        return text(ShortProcessorName(value.ToText()));
    case TForm::SerialNumber:
        // A serial counts as blank when trimming leaves nothing. Otherwise the original value
        // returns with its kind kept, unlike SerialNumberText, which always returns text.
        return Trim(value.ToText()).empty() ? text(kPlaceholder) : value;
    case TForm::SerialNumberText:
        return Trim(value.ToText()).empty() ? text(kPlaceholder) : text(value.ToText());
    case TForm::PrinterAttributes:
        return text(PrinterAttributes(VarToInt64(value)));
    case TForm::PrintQuality: {
        // Goes through CodeOf and its int32 check. Listed negative codes give quality words, a
        // positive value such as 600 gives "600 dpi", and zero or an unlisted negative gives
        // "Unknown".
        int32_t quality = CodeOf(value);
        if (const char* name = TextOf(rule.Map, quality))
            return text(name);
        return text(quality > 0 ? std::to_string(quality) + " dpi" : kUnknown);
    }
    }
    // Reached only for a form that has no case above, and then the value passes unchanged.
    return value;
}

// Forms that read the placeholder as a date ("Unknown") or do not read the value at all.
bool ReadsPlaceholder(TForm form) {
    // Every other form would try to read "N/A" as a code, number or name. For those forms
    // InformationText returns an incoming placeholder as it is.
    return form == TForm::DateTime || form == TForm::ReleaseDate ||
           form == TForm::TotalPhysicalMemory || form == TForm::ProcessorCount;
}

} // namespace

// Uses the same exact, case-sensitive match as InformationText. A true result means
// InformationText converts the value, except when it receives the placeholder for a form that does
// not read it.
bool HasInformationText(const std::string& object, const std::string& metric) {
    return FindRule(object, metric) != nullptr;
}

// The single entry point for converting a value. The format argument lets tests pass their own
// layouts, while production callers can hand in ProcessRegionalFormat().
TWmiValue InformationText(const TWmiValue& value, TConnection& connection,
                          const std::string& object, const std::string& metric,
                          const TRegionalFormat& format) {
    const TRule* rule = FindRule(object, metric);
    if (!rule)
        return value;
    // A property without a value stays the placeholder rather than failing at every refresh.
    if (!ReadsPlaceholder(rule->Form) && value.Kind() == TWmiKind::Text && value.AsText() == kPlaceholder)
        return value;
    // Exceptions from the conversion helpers reach the caller: std::invalid_argument,
    // std::overflow_error, std::runtime_error, and any thrown by the unshown helpers such as
    // VarToInt64 and FormatDateTime.
    return Convert(*rule, value, connection, format);
}

} // namespace zt
