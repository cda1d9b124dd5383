-- Server Details: one row describing the server. The plug-in keeps Product, Edition and
-- ProductVersion for its last-error file.
SELECT
  CAST(LEFT(@@VERSION, ISNULL(NULLIF(CHARINDEX(N' - ', @@VERSION), 0) - 1, 128)) AS nvarchar(128)) AS Product,
  CAST(SERVERPROPERTY('Edition') AS nvarchar(128)) AS Edition,
  CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)) AS ProductVersion,
  CAST(SERVERPROPERTY('ProductLevel') AS nvarchar(128)) AS ProductLevel,
  CAST(SERVERPROPERTY('MachineName') AS nvarchar(128)) AS MachineName,
  CAST(ISNULL(SERVERPROPERTY('InstanceName'), N'(default)') AS nvarchar(128)) AS InstanceName,
  CAST(SERVERPROPERTY('Collation') AS nvarchar(128)) AS ServerCollation,
  CAST(CASE WHEN SERVERPROPERTY('IsClustered') = 1 THEN N'Yes' ELSE N'No' END AS nvarchar(128)) AS Clustered,
  CAST(CONVERT(nvarchar(19), info.sqlserver_start_time, 120) AS nvarchar(128)) AS StartTime,
  CAST(DATEDIFF(MINUTE, info.sqlserver_start_time, GETDATE()) / 60.0 AS float) AS UpTimeHours,
  CAST(info.cpu_count AS int) AS CpuCount
FROM sys.dm_os_sys_info AS info
