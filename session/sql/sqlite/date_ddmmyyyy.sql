-- The day of the timestamp %1 as 'DDMMYYYY' text.
strftime('%d%m%Y', %1)
