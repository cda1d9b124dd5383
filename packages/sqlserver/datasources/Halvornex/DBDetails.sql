-- Run once after every login; its rows are not read. Fails early when the login cannot see
-- the server's databases.
SELECT
  CAST(name AS nvarchar(128)) AS DatabaseName,
  CAST(state_desc AS nvarchar(128)) AS State
FROM sys.databases
