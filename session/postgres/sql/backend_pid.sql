-- The server process of this connection, for a cancel request from another.
SELECT pg_backend_pid()
