# Lumivarka's native R worker.
#
# Requests arrive on standard input, one JSON message per line; every answer
# goes out as one JSON message per line on the protocol descriptor named by
# LUMIVARKA_PROTOCOL_FD. What a run prints (output, messages, warnings) is
# collected and sent as "stdout" and "stderr" messages; base graphics drawn
# during a run come back as PNG images. SIGINT interrupts the run in
# progress; the worker itself carries on.

if (!requireNamespace("jsonlite", quietly = TRUE)) {
  cat("The Lumivarka worker needs the R package jsonlite.\n", file = stderr())
  quit(save = "no", status = 42)
}

.lumivarka <- new.env(parent = baseenv())

local({
  worker <- .lumivarka
  fd <- Sys.getenv("LUMIVARKA_PROTOCOL_FD", "3")
  if (!grepl("^[0-9]+$", fd)) fd <- "3"
  worker$protocol <- file(paste0("/dev/fd/", fd), open = "wb", raw = TRUE)
  worker$input <- file("stdin", open = "r")
  worker$run_id <- NULL
  worker$current <- NULL
  worker$device <- NULL
  worker$plot_folder <- tempfile("lumivarka-plots-")
  dir.create(worker$plot_folder)

  worker$send <- function(message) {
    line <- jsonlite::toJSON(message, auto_unbox = TRUE, digits = NA, null = "null")
    bytes <- charToRaw(enc2utf8(paste0(as.character(line), "\n")))
    # A line is never cut by an interrupt: the application would drop it.
    suspendInterrupts({
      writeBin(bytes, worker$protocol)
      flush(worker$protocol)
    })
  }

  worker$text_of <- function(path) {
    size <- file.size(path)
    if (is.na(size) || size == 0) return("")
    text <- readChar(path, size, useBytes = TRUE)
    Encoding(text) <- "UTF-8"
    text
  }

  worker$read_context <- function(path) {
    if (is.null(path) || !nzchar(path) || !file.exists(path)) return(NULL)
    context <- tryCatch(jsonlite::fromJSON(path, simplifyVector = TRUE), error = function(e) NULL)
    if (!is.list(context) || is.null(context$figure_dir)) return(NULL)
    context
  }

  worker$error_text <- function(error) {
    call <- conditionCall(error)
    # An error raised at the top of the user's code names the worker's eval.
    if (is.call(call) && identical(call[[1]], as.name("eval"))) call <- NULL
    message <- conditionMessage(error)
    if (is.null(call)) return(paste0("Error: ", message))
    paste0("Error in ", paste(deparse(call, nlines = 1L), collapse = ""), ": ", message)
  }

  worker$printed <- function(value) {
    paste(utils::capture.output(print(value)), collapse = "\n")
  }

  # Evaluates the code's expressions one by one in the global environment,
  # printing visible values as the console would; the last visible value is
  # the run's value instead.
  worker$evaluate <- function(expressions) {
    last <- NULL
    count <- length(expressions)
    for (index in seq_len(count)) {
      result <- withVisible(eval(expressions[[index]], envir = globalenv()))
      if (!result$visible) next
      if (index < count) print(result$value) else last <- result
    }
    last
  }

  worker$open_plots <- function(context) {
    unlink(file.path(worker$plot_folder, "*"))
    width <- 7
    dpi <- 100
    if (!is.null(context)) {
      if (is.numeric(context$width_mm) && context$width_mm > 0) width <- context$width_mm / 25.4
      if (is.numeric(context$dpi) && context$dpi > 0) dpi <- context$dpi
    }
    grDevices::png(filename = file.path(worker$plot_folder, "plot-%03d.png"), width = width,
                   height = width * 5 / 7, units = "in", res = dpi)
    list(device = grDevices::dev.cur(), width = width, height = width * 5 / 7)
  }

  worker$close_plots <- function(device) {
    if (device$device %in% grDevices::dev.list()) grDevices::dev.off(device$device)
  }

  worker$collect_plots <- function(run_id, device, context) {
    pages <- sort(list.files(worker$plot_folder, pattern = "^plot-[0-9]+\\.png$", full.names = TRUE))
    plots <- list()
    for (index in seq_along(pages)) {
      page <- pages[[index]]
      size <- file.size(page)
      if (is.na(size) || size == 0) next
      bytes <- readBin(page, "raw", size)
      plot <- list(kind = "plot", id = run_id, mime = "image/png", data = jsonlite::base64_enc(bytes))
      if (!is.null(context)) {
        folder <- context$figure_dir
        dir.create(folder, recursive = TRUE, showWarnings = FALSE)
        figure_id <- paste0(tolower(substr(run_id, 1, 8)), "-", index)
        target <- file.path(folder, paste0(figure_id, ".png"))
        if (file.copy(page, target, overwrite = TRUE)) {
          plot$figure <- list(id = figure_id, files = list(png = target), alt = "",
                              width_mm = round(device$width * 25.4, 1),
                              height_mm = round(device$height * 25.4, 1))
        }
      }
      plots[[length(plots) + 1L]] <- plot
    }
    unlink(pages)
    plots
  }

  worker$run <- function(message) {
    run_id <- message$id
    if (is.null(run_id)) run_id <- ""
    worker$run_id <- run_id
    context_path <- message$hostContext
    if (is.null(context_path)) context_path <- Sys.getenv("FENNIK_HOST_CONTEXT")
    context <- worker$read_context(context_path)
    expressions <- tryCatch(parse(text = if (is.null(message$code)) "" else message$code, keep.source = FALSE),
                            error = function(e) e)
    if (inherits(expressions, "error")) {
      worker$run_id <- NULL
      worker$current <- NULL
      worker$send(list(kind = "failed", id = run_id, errorMessage = conditionMessage(expressions),
                       errorKind = "execution"))
      return(invisible())
    }
    output_path <- tempfile("lumivarka-out-")
    messages_path <- tempfile("lumivarka-err-")
    output <- file(output_path, open = "wt", encoding = "UTF-8")
    messages <- file(messages_path, open = "wt", encoding = "UTF-8")
    device <- worker$open_plots(context)
    worker$device <- device
    sink(output)
    sink(messages, type = "message")
    outcome <- NULL
    last <- tryCatch(
      worker$evaluate(expressions),
      interrupt = function(e) {
        outcome <<- list(kind = "failed", id = run_id, errorMessage = "Execution interrupted.",
                         errorKind = "cancelled")
        NULL
      },
      error = function(e) {
        outcome <<- list(kind = "failed", id = run_id, errorMessage = worker$error_text(e),
                         errorKind = "execution")
        NULL
      })
    suspendInterrupts({
      sink(type = "message")
      sink()
      close(output)
      close(messages)
      worker$close_plots(device)
      printed <- worker$text_of(output_path)
      complaints <- worker$text_of(messages_path)
      unlink(c(output_path, messages_path))
      if (nzchar(printed)) worker$send(list(kind = "stdout", id = run_id, text = printed))
      if (nzchar(complaints)) worker$send(list(kind = "stderr", id = run_id, text = complaints))
      if (is.null(outcome)) {
        shown <- if (is.null(last)) NULL else tryCatch(worker$printed(last$value), error = function(e) NULL)
        if (!is.null(shown) && nzchar(shown)) worker$send(list(kind = "value", id = run_id, repr = shown))
        for (plot in worker$collect_plots(run_id, device, context)) worker$send(plot)
        outcome <- list(kind = "result", id = run_id, ok = TRUE)
      } else {
        unlink(file.path(worker$plot_folder, "*"))
      }
      worker$device <- NULL
      worker$run_id <- NULL
      worker$current <- NULL
      worker$send(outcome)
    })
  }

  worker$install <- function(message) {
    install_id <- message$id
    names <- vapply(message$packages, function(package) as.character(package$name), "")
    if (length(names) == 0) {
      worker$send(list(kind = "installed", id = install_id, ok = TRUE))
      return(invisible())
    }
    library_path <- Sys.getenv("R_LIBS_USER")
    if (!nzchar(library_path)) library_path <- .libPaths()[[1]]
    dir.create(library_path, recursive = TRUE, showWarnings = FALSE)
    repos <- message$repos
    if (is.null(repos) || !nzchar(repos)) repos <- "https://cloud.r-project.org"
    log <- utils::capture.output(
      tryCatch(utils::install.packages(names, lib = library_path, repos = repos, quiet = TRUE),
               error = function(e) message(conditionMessage(e)), warning = function(w) message(conditionMessage(w))),
      type = "message")
    missing <- names[!vapply(names, function(name) {
      nzchar(system.file(package = name, lib.loc = library_path))
    }, TRUE)]
    if (length(missing) == 0) {
      worker$send(list(kind = "installed", id = install_id, ok = TRUE))
    } else {
      reason <- paste(c(paste0("Couldn't install ", paste(missing, collapse = ", "), "."), utils::tail(log, 3)),
                      collapse = "\n")
      worker$send(list(kind = "failed", id = install_id, errorMessage = reason, errorKind = "execution"))
    }
  }

  # The file on this computer for a runtime path "/data/<name>" or
  # "/src/<name>": <name> in the paper's data or source folder. Nothing is
  # written anywhere else.
  worker$local_file_path <- function(path) {
    roots <- c("/data/" = "LUMIVARKA_DATA_ROOT", "/src/" = "LUMIVARKA_SRC_ROOT")
    for (prefix in names(roots)) {
      if (!startsWith(path, prefix)) next
      name <- substring(path, nchar(prefix) + 1)
      root <- Sys.getenv(roots[[prefix]])
      if (!nzchar(root)) stop(paste0("this runtime has no folder for ", prefix))
      if (!nzchar(name) || name %in% c(".", "..") || grepl("[/\\\\]", name)) stop(paste0("not a file name: ", name))
      return(file.path(root, name))
    }
    stop(paste0("not a data or source path: ", path))
  }

  worker$write_file <- function(message) {
    path <- if (is.null(message$path)) "" else message$path
    failure <- tryCatch({
      target <- worker$local_file_path(path)
      bytes <- jsonlite::base64_dec(if (is.null(message$data)) "" else message$data)
      dir.create(dirname(target), recursive = TRUE, showWarnings = FALSE)
      connection <- file(target, open = "wb", raw = TRUE)
      on.exit(close(connection))
      writeBin(bytes, connection)
      NULL
    }, error = function(e) conditionMessage(e), warning = function(w) conditionMessage(w))
    # The app waits for the answer that names its request.
    if (is.null(failure)) {
      worker$send(list(kind = "written", id = message$id, language = "r"))
    } else {
      worker$send(list(kind = "log", language = "r", text = paste0("writeFile failed: ", failure)))
      worker$send(list(kind = "failed", id = message$id, errorMessage = paste0("Couldn't write ", path, ": ", failure),
                       errorKind = "execution"))
    }
  }

  worker$handle <- function(message) {
    kind <- message$kind
    if (!is.character(kind)) return(invisible())
    if (kind == "warmUp") {
      worker$send(list(kind = "ready", language = "r"))
    } else if (kind == "run") {
      worker$run(message)
    } else if (kind == "install") {
      worker$install(message)
    } else if (kind == "writeFile") {
      worker$write_file(message)
    } else if (kind == "reset") {
      rm(list = ls(globalenv(), all.names = TRUE), envir = globalenv())
    }
  }

  # What an interrupt that came outside the user's code leaves behind: the
  # run it was meant for still ends, as cancelled, and the run's output
  # capture is undone.
  worker$recover <- function() {
    while (sink.number() > 0) sink()
    if (sink.number(type = "message") != 2) sink(type = "message")
    if (!is.null(worker$device)) worker$close_plots(worker$device)
    worker$device <- NULL
    run_id <- worker$run_id
    # Interrupted while the request itself was being read.
    if (is.character(worker$current)) {
      worker$current <- tryCatch(jsonlite::fromJSON(worker$current, simplifyVector = FALSE), error = function(e) NULL)
    }
    if (is.null(run_id) && is.list(worker$current) && identical(worker$current$kind, "run")) {
      run_id <- if (is.null(worker$current$id)) "" else worker$current$id
    }
    worker$run_id <- NULL
    worker$current <- NULL
    if (!is.null(run_id)) {
      worker$send(list(kind = "failed", id = run_id, errorMessage = "Execution interrupted.",
                       errorKind = "cancelled"))
    }
  }

  worker$serve <- function() {
    options(warn = 1)
    repeat {
      step <- tryCatch({
        line <- readLines(worker$input, n = 1L, warn = FALSE, encoding = "UTF-8")
        if (length(line) == 0) {
          "end"
        } else {
          worker$current <- line
          message <- if (nzchar(trimws(line))) {
            tryCatch(jsonlite::fromJSON(line, simplifyVector = FALSE), error = function(e) NULL)
          }
          if (is.list(message)) {
            worker$current <- message
            worker$handle(message)
          }
          worker$current <- NULL
          "next"
        }
      }, interrupt = function(e) "interrupted")
      if (identical(step, "end")) break
      if (identical(step, "interrupted")) suspendInterrupts(worker$recover())
    }
  }
})

.lumivarka$serve()
