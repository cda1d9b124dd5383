/*
 * A WMI catalogue held as an XML string for the datasource tests: a performance dataset of objects
 * whose metrics map to WMI classes and properties, and an information dataset of textual metrics.
 * Objects with instances name the class that lists their rows through an INSTANCES-OBJECT mapping.
 * Each metric marks one mapping DEFAULT for its value, and any further mappings are inputs that a
 * derived metric reads. INITIAL-REFRESHES is 2 for the processor, network, TCP and transfer-time
 * metrics and 1 for the rest.
 */
#pragma once
// A small WMI catalogue for the datasource tests, with the dataset, object and metric names the
// datasource treats specially.
namespace zt::test {

// A raw string, so the XML's quotes need no escaping; only the Processor total name is escaped,
// &lt;Total&gt;, which the XML parser reads as <Total>. DEFAULT appears as true, TRUE and 1, and
// the transfer time's base mapping is DEFAULT="false". UsedGigabytes also maps Win32_LogicalDisk
// Size, and FreeVirtualMemory maps total memory and both page file columns. TCP's
// DatagramsSentPerSec reads a class other than its object's own, and the information mappings
// carry TYPE as TEXT or empty.
inline const char* const kWmiTestCatalog = R"(<?xml version="1.0"?>
<DATASOURCE NAME="WMI" VERSION="3.0">
  <DATASET NAME="Windows System Performance">
    <OBJECT NAME="Processor" TYPE="PERFORMANCE" HAS-INSTANCES="true" INSTANCE-TOTAL="&lt;Total&gt;">
      <CUSTOM><WQL INSTANCES-OBJECT="Win32_PerfRawData_PerfOS_Processor"/></CUSTOM>
      <METRIC ID="PercentProcessorTime" NAME="% Processor Time" INITIAL-REFRESHES="2">
        <CUSTOM><WQL OBJECT="Win32_PerfRawData_PerfOS_Processor" COUNTER="PercentProcessorTime" DEFAULT="true"/></CUSTOM>
        <DESCRIPTION>Busy time</DESCRIPTION>
      </METRIC>
      <METRIC ID="PercentUserTime" NAME="% User Time" INITIAL-REFRESHES="2">
        <CUSTOM><WQL OBJECT="Win32_PerfRawData_PerfOS_Processor" COUNTER="PercentUserTime" DEFAULT="true"/></CUSTOM>
        <DESCRIPTION>User time</DESCRIPTION>
      </METRIC>
    </OBJECT>
    <OBJECT NAME="Process" TYPE="PERFORMANCE" HAS-INSTANCES="true">
      <CUSTOM><WQL INSTANCES-OBJECT="Win32_PerfRawData_PerfProc_Process"/></CUSTOM>
      <METRIC ID="ThreadCount" NAME="Threads" INITIAL-REFRESHES="1">
        <CUSTOM><WQL OBJECT="Win32_PerfRawData_PerfProc_Process" COUNTER="ThreadCount" DEFAULT="true"/></CUSTOM>
        <DESCRIPTION>Threads</DESCRIPTION>
      </METRIC>
    </OBJECT>
    <OBJECT NAME="Logical Disk" TYPE="PERFORMANCE" HAS-INSTANCES="true">
      <CUSTOM><WQL INSTANCES-OBJECT="Win32_PerfRawData_PerfDisk_LogicalDisk"/></CUSTOM>
      <METRIC ID="UsedGigabytes" NAME="Used" INITIAL-REFRESHES="1">
        <CUSTOM>
          <WQL OBJECT="Win32_PerfRawData_PerfDisk_LogicalDisk" COUNTER="FreeMegabytes" DEFAULT="true"/>
          <WQL TYPE="" OBJECT="Win32_LogicalDisk" COUNTER="Size"/>
        </CUSTOM>
        <BOUNDS MIN="0" MAX="Datasource"/>
        <DESCRIPTION>Used space</DESCRIPTION>
      </METRIC>
      <METRIC ID="AvgDisksecPerTransfer" NAME="Transfer time" INITIAL-REFRESHES="2">
        <CUSTOM>
          <WQL OBJECT="Win32_PerfRawData_PerfDisk_LogicalDisk" COUNTER="AvgDisksecPerTransfer" DEFAULT="1"/>
          <WQL OBJECT="Win32_PerfRawData_PerfDisk_LogicalDisk" COUNTER="AvgDisksecPerTransfer_Base" DEFAULT="false"/>
        </CUSTOM>
        <DESCRIPTION>Seconds per transfer</DESCRIPTION>
      </METRIC>
    </OBJECT>
    <OBJECT NAME="Memory" TYPE="PERFORMANCE" HAS-INSTANCES="false">
      <METRIC ID="FreeRAM" NAME="Free RAM" INITIAL-REFRESHES="1">
        <CUSTOM>
          <WQL OBJECT="Win32_PerfRawData_PerfOS_Memory" COUNTER="AvailableMBytes" DEFAULT="TRUE"/>
          <WQL TYPE="INFO" OBJECT="Win32_ComputerSystem" COUNTER="TotalPhysicalMemory"/>
        </CUSTOM>
        <BOUNDS MIN="0" MAX="Datasource"/>
        <DESCRIPTION>Free memory</DESCRIPTION>
      </METRIC>
      <METRIC ID="FreeVirtualMemory" NAME="Free virtual" INITIAL-REFRESHES="1">
        <CUSTOM>
          <WQL OBJECT="Win32_PerfRawData_PerfOS_Memory" COUNTER="AvailableMBytes" DEFAULT="true"/>
          <WQL TYPE="INFO" OBJECT="Win32_ComputerSystem" COUNTER="TotalPhysicalMemory"/>
          <WQL OBJECT="Win32_PageFileUsage" COUNTER="AllocatedBaseSize"/>
          <WQL OBJECT="Win32_PageFileUsage" COUNTER="CurrentUsage"/>
        </CUSTOM>
        <DESCRIPTION>Free virtual memory</DESCRIPTION>
      </METRIC>
    </OBJECT>
    <OBJECT NAME="Paging File" TYPE="PERFORMANCE" HAS-INSTANCES="true">
      <CUSTOM><WQL INSTANCES-OBJECT="Win32_PageFileUsage"/></CUSTOM>
      <METRIC ID="FileUsed" NAME="Used" INITIAL-REFRESHES="1">
        <CUSTOM>
          <WQL OBJECT="Win32_PageFileUsage" COUNTER="CurrentUsage" DEFAULT="true"/>
          <WQL OBJECT="Win32_PageFileUsage" COUNTER="AllocatedBaseSize"/>
        </CUSTOM>
        <DESCRIPTION>Paging file use</DESCRIPTION>
      </METRIC>
    </OBJECT>
    <OBJECT NAME="Network Interface" TYPE="PERFORMANCE" HAS-INSTANCES="true">
      <CUSTOM><WQL INSTANCES-OBJECT="Win32_PerfRawData_Tcpip_NetworkInterface"/></CUSTOM>
      <METRIC ID="BytesSentPerSec" NAME="Sent" INITIAL-REFRESHES="2">
        <CUSTOM><WQL OBJECT="Win32_PerfRawData_Tcpip_NetworkInterface" COUNTER="BytesSentPerSec" DEFAULT="true"/></CUSTOM>
        <DESCRIPTION>Bytes sent</DESCRIPTION>
      </METRIC>
    </OBJECT>
    <OBJECT NAME="TCP" TYPE="PERFORMANCE" HAS-INSTANCES="false">
      <METRIC ID="SegmentsSentPerSec" NAME="Segments sent" INITIAL-REFRESHES="2">
        <CUSTOM><WQL OBJECT="Win32_PerfRawData_Tcpip_TCP" COUNTER="SegmentsSentPerSec" DEFAULT="true"/></CUSTOM>
        <DESCRIPTION>Segments</DESCRIPTION>
      </METRIC>
      <METRIC ID="DatagramsSentPerSec" NAME="IP datagrams sent" INITIAL-REFRESHES="2">
        <CUSTOM><WQL OBJECT="Win32_PerfRawData_Tcpip_IP" COUNTER="DatagramsSentPerSec" DEFAULT="true"/></CUSTOM>
        <DESCRIPTION>Datagrams</DESCRIPTION>
      </METRIC>
    </OBJECT>
  </DATASET>
  <DATASET NAME="Windows System Information">
    <OBJECT NAME="Operating System" HAS-INSTANCES="false">
      <METRIC ID="Caption" NAME="Name" TYPE="TEXTUAL" INITIAL-REFRESHES="1">
        <CUSTOM><WQL TYPE="TEXT" OBJECT="Win32_OperatingSystem" COUNTER="Caption" DEFAULT="true"/></CUSTOM>
        <DESCRIPTION>Operating system</DESCRIPTION>
      </METRIC>
      <METRIC ID="Version" NAME="Version" TYPE="TEXTUAL" INITIAL-REFRESHES="1">
        <CUSTOM><WQL TYPE="TEXT" OBJECT="Win32_OperatingSystem" COUNTER="Version" DEFAULT="true"/></CUSTOM>
        <DESCRIPTION>Version</DESCRIPTION>
      </METRIC>
    </OBJECT>
    <OBJECT NAME="Processes" HAS-INSTANCES="true">
      <CUSTOM><WQL INSTANCES-OBJECT="Win32_Process"/></CUSTOM>
      <METRIC ID="Name" NAME="Name" TYPE="TEXTUAL" INITIAL-REFRESHES="1">
        <CUSTOM><WQL TYPE="" OBJECT="Win32_Process" COUNTER="Name" DEFAULT="true"/></CUSTOM>
        <DESCRIPTION>Process name</DESCRIPTION>
      </METRIC>
    </OBJECT>
  </DATASET>
</DATASOURCE>
)";

} // namespace zt::test
