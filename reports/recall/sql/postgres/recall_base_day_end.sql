-- The end of the recall report's base day (%1 a timestamp): midnight plus
-- 0.9999 day in whole seconds, 23:59:51.
(date_trunc('day', %1) + interval '86391 seconds')
