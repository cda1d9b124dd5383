-- Connection Counts: one row. UserConnectionCnt is the most user connections the server takes
-- (the bound of ActiveUserConnectionCnt).
SELECT
  CAST((SELECT COUNT(*) FROM sys.dm_exec_sessions WHERE is_user_process = 1) AS int) AS ActiveUserConnectionCnt,
  CAST(@@MAX_CONNECTIONS AS int) AS UserConnectionCnt,
  CAST((SELECT COUNT(*) FROM sys.dm_exec_connections) AS int) AS ConnectionCnt,
  CAST((SELECT COUNT(*) FROM sys.dm_exec_sessions) AS int) AS SessionCnt,
  CAST((SELECT COUNT(*) FROM sys.dm_exec_sessions
        WHERE is_user_process = 1 AND status = N'running') AS int) AS RunningSessionCnt,
  CAST((SELECT COUNT(*) FROM sys.dm_exec_requests WHERE blocking_session_id <> 0) AS int) AS BlockedRequestCnt
