-- The end of the recall report's base day ({date} a timestamp): midnight plus
-- 0.9999 day in whole seconds, 23:59:51.
datetime(date({date}), '+86391 seconds')
