-- The day of the timestamp %1 as 'DDMMYYYY' text.
to_char(%1, 'DDMMYYYY')
